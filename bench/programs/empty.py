# Baseline for the memory check: the resident size of a run that holds no data.
print(0)
print(next(line for line in open("/proc/self/status") if line.startswith("VmRSS:")), end="")
