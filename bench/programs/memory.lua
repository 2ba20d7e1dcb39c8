-- Memory use: a sequence of 10,000,000 integers built by append; the runner
-- reports the peak resident size per element and the resident size of the
-- finished sequence, which this run prints after its length.
local COUNT = 10000000

local s = {}
for i = 1, COUNT do
    s[#s + 1] = i
end
print(#s)
for line in io.lines("/proc/self/status") do if line:find("^VmRSS:") then print(line) end end
