# Growing a string: a string of 1,200,000 bytes built piece by piece with +=
# (three bytes, then one byte), then scanned byte by byte for a checksum and
# a count; 5 rounds. Prints the sum of the checksums.
PIECES, ROUNDS = 300000, 5


def build(round):
    s = ""
    for i in range(1, PIECES + 1):
        s += "key"
        s += chr(97 + (i + round) % 26)
    return s


def scan(s):
    total = count = 0
    for ch in s:
        c = ord(ch)
        if c == 122:
            count += 1
        total = (total * 31 + c) % 1000003
    return total + count


total = 0
for round in range(1, ROUNDS + 1):
    total += scan(build(round))
print(total)
