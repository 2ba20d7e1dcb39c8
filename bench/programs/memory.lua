-- Memory use: a sequence of 10,000,000 integers built by append; the runner
-- reports the peak resident size per element.
local COUNT = 10000000

local s = {}
for i = 1, COUNT do
    s[#s + 1] = i
end
print(#s)
