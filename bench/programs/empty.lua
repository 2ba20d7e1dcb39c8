-- Baseline for the memory check: the resident size of a run that holds no data.
print(0)
for line in io.lines("/proc/self/status") do if line:find("^VmRSS:") then print(line) end end
