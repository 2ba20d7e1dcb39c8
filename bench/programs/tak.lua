-- Calls with three arguments: the Takeuchi function, recursive; prints the
-- sum of tak(x, 12, 6) for x from 18 to 28.
local function tak(x, y, z)
    if y < x then
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    end
    return z
end

local total = 0
for x = 18, 28 do
    total = total + tak(x, 12, 6)
end
print(total)
