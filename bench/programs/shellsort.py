# Subscript-heavy loops: shell sort of 200,000 integers made by a linear
# congruential generator; prints a checksum of the sorted order.
COUNT = 200000


def make_data(count):
    s = [0] * count
    x = 12345
    for i in range(count):
        x = (x * 1017 + 12345) % 1048576
        s[i] = x
    return s


def shell_sort(s):
    n = len(s)
    gap = 1
    while gap < n // 3:
        gap = gap * 3 + 1
    while gap > 0:
        for i in range(gap, n):
            v = s[i]
            j = i
            while j >= gap and s[j - gap] > v:
                s[j] = s[j - gap]
                j -= gap
            s[j] = v
        gap //= 3
    return s


def checksum(s):
    total = 0
    for i in range(len(s)):
        if i > 0 and s[i - 1] > s[i]:
            return -1
        total = (total * 31 + s[i]) % 1000003
    return total


print(checksum(shell_sort(make_data(COUNT))))
