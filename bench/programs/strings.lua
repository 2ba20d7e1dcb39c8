-- Text work: format 100,000 lines with sprintf, scan each byte by byte for
-- digits, and locate a word with match and a byte with find; repeated.
local LINES, ROUNDS = 100000, 3
local byte, find, format = string.byte, string.find, string.format

local function scan_lines(round)
    local sum = 0
    for i = 1, LINES do
        local line = format("item %d: key=%d value=%d\n",
                            i, (i * 37 + round) % 1000, (i * 91) % 10007)
        for j = 1, #line do
            local c = byte(line, j)
            if c >= 48 and c <= 57 then
                sum = sum + 1
            end
        end
        sum = sum + find(line, "value=", 1, true) + find(line, ":", 1, true)
    end
    return sum
end

local total = 0
for round = 1, ROUNDS do
    total = total + scan_lines(round)
end
print(total)
