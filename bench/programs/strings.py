# Text work: format 100,000 lines with sprintf, scan each byte by byte for
# digits, and locate a word with match and a byte with find; repeated.
LINES, ROUNDS = 100000, 3


def scan_lines(round):
    total = 0
    for i in range(1, LINES + 1):
        line = "item %d: key=%d value=%d\n" % (i, (i * 37 + round) % 1000, (i * 91) % 10007)
        for c in line:
            if "0" <= c <= "9":
                total += 1
        total += line.find("value=") + 1 + line.find(":") + 1
    return total


total = 0
for round in range(1, ROUNDS + 1):
    total += scan_lines(round)
print(total)
