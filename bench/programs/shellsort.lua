-- Subscript-heavy loops: shell sort of 200,000 integers made by a linear
-- congruential generator; prints a checksum of the sorted order.
local COUNT = 200000

local function make_data(count)
    local s = {}
    local x = 12345
    for i = 1, count do
        x = (x * 1017 + 12345) % 1048576
        s[i] = x
    end
    return s
end

local function shell_sort(s)
    local n = #s
    local gap = 1
    while gap < math.floor(n / 3) do
        gap = gap * 3 + 1
    end
    while gap > 0 do
        for i = gap + 1, n do
            local v = s[i]
            local j = i
            while j > gap and s[j - gap] > v do
                s[j] = s[j - gap]
                j = j - gap
            end
            s[j] = v
        end
        gap = math.floor(gap / 3)
    end
    return s
end

local function checksum(s)
    local sum = 0
    for i = 1, #s do
        if i > 1 and s[i - 1] > s[i] then
            return -1
        end
        sum = (sum * 31 + s[i]) % 1000003
    end
    return sum
end

print(checksum(shell_sort(make_data(COUNT))))
