# Calls with three arguments: the Takeuchi function, recursive; prints the
# sum of tak(x, 12, 6) for x from 18 to 28.
import sys

sys.setrecursionlimit(10000)


def tak(x, y, z):
    if y < x:
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    return z


total = 0
for x in range(18, 29):
    total += tak(x, 12, 6)
print(total)
