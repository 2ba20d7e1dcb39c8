# Floating point in a small routine: the spectral norm of an infinite matrix
# cut to N x N, by 10 rounds of the power method. The two-argument entry
# function returns a double and is called from the inner loops, its results
# summed into a local; prints the norm to 9 decimals.
import math

N = 350


def entry(i, j):
    return 1.0 / ((i + j) * (i + j + 1) / 2 + i + 1)


def times_a(v):
    result = [0.0] * N
    for i in range(N):
        total = 0.0
        for j in range(N):
            total += entry(i, j) * v[j]
        result[i] = total
    return result


def times_a_transposed(v):
    result = [0.0] * N
    for i in range(N):
        total = 0.0
        for j in range(N):
            total += entry(j, i) * v[j]
        result[i] = total
    return result


def times_ata(v):
    return times_a_transposed(times_a(v))


u = [1.0] * N
for round in range(10):
    v = times_ata(u)
    u = times_ata(v)
vbv = vv = 0.0
for i in range(N):
    vbv += u[i] * v[i]
    vv += v[i] * v[i]
print("%.9f" % math.sqrt(vbv / vv))
