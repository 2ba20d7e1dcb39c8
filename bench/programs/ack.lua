-- Calls with two arguments, deeply recursive: Ackermann's function A(3, n)
-- for n from 1 to 9 (recursion about 4,000 calls deep); prints the sum.
local function ack(m, n)
    if m == 0 then
        return n + 1
    elseif n == 0 then
        return ack(m - 1, 1)
    end
    return ack(m - 1, ack(m, n - 1))
end

local total = 0
for n = 1, 9 do
    total = total + ack(3, n)
end
print(total)
