# Sequence growth and slicing: build 200,000 integers by append, read them
# back by subscript, then repeatedly slice 10,000 elements off the head until
# the sequence is empty, summing the head of what remains; repeated.
COUNT, CHUNK, ROUNDS = 200000, 10000, 20


def run_round(round):
    s = []
    for i in range(1, COUNT + 1):
        s.append((i * 7 + round) % 1000)
    total = 0
    for i in range(len(s)):
        total += s[i]
    while len(s) > 0:
        total += s[0]
        s = s[CHUNK:]
    return total


total = 0
for round in range(1, ROUNDS + 1):
    total += run_round(round)
print(total)
