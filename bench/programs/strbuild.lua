-- Growing a string: a string of 1,200,000 bytes built piece by piece, three
-- bytes and then one byte at a time, then scanned byte by byte for a
-- checksum and a count; 5 rounds. Prints the sum of the checksums. Lua's
-- strings do not grow in place, so the pieces go into a table that
-- table.concat joins, as a Lua program builds a long string.
local PIECES, ROUNDS = 300000, 5
local byte, char, concat = string.byte, string.char, table.concat

local function build(round)
    local parts, n = {}, 0
    for i = 1, PIECES do
        parts[n + 1] = "key"
        parts[n + 2] = char(97 + (i + round) % 26)
        n = n + 2
    end
    return concat(parts)
end

local function scan(s)
    local sum, count = 0, 0
    for i = 1, #s do
        local c = byte(s, i)
        if c == 122 then
            count = count + 1
        end
        sum = (sum * 31 + c) % 1000003
    end
    return sum + count
end

local total = 0
for round = 1, ROUNDS do
    total = total + scan(build(round))
end
print(total)
