# Calls with two arguments, deeply recursive: Ackermann's function A(3, n)
# for n from 1 to 9 (recursion about 4,000 calls deep); prints the sum.
import sys

sys.setrecursionlimit(20000)


def ack(m, n):
    if m == 0:
        return n + 1
    if n == 0:
        return ack(m - 1, 1)
    return ack(m - 1, ack(m, n - 1))


total = 0
for n in range(1, 10):
    total += ack(3, n)
print(total)
