-- Baseline for the memory check: the resident size of a run that holds no data.
print(0)
