# Subscript reads and writes: the primes below 1,000,000 by the sieve of
# Eratosthenes, repeated; prints the total count over all rounds.
LIMIT, ROUNDS = 1000000, 10


def count_primes(limit):
    flags = [1] * (limit + 1)
    flags[0] = flags[1] = 0
    for i in range(2, limit + 1):
        if i * i > limit:
            break
        if flags[i]:
            for j in range(i * i, limit + 1, i):
                flags[j] = 0
    count = 0
    for i in range(1, limit + 1):
        count += flags[i]
    return count


total = 0
for _ in range(ROUNDS):
    total += count_primes(LIMIT)
print(total)
