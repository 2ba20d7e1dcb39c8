# Memory use: a sequence of 10,000,000 integers built by append; the runner
# reports the peak resident size per element and the resident size of the
# finished sequence, which this run prints after its length.
COUNT = 10000000

s = []
for i in range(1, COUNT + 1):
    s.append(i)
print(len(s))
print(next(line for line in open("/proc/self/status") if line.startswith("VmRSS:")), end="")
