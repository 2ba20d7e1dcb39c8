-- Sequence growth and slicing: build 200,000 integers by append, read them
-- back by subscript, then repeatedly slice 10,000 elements off the head until
-- the sequence is empty, summing the head of what remains; repeated.
local COUNT, CHUNK, ROUNDS = 200000, 10000, 20

local function run_round(round)
    local s = {}
    for i = 1, COUNT do
        s[#s + 1] = (i * 7 + round) % 1000
    end
    local sum = 0
    for i = 1, #s do
        sum = sum + s[i]
    end
    while #s > 0 do
        sum = sum + s[1]
        local n = #s
        table.move(s, CHUNK + 1, n, 1)
        for i = n - CHUNK + 1, n do
            s[i] = nil
        end
    end
    return sum
end

local total = 0
for round = 1, ROUNDS do
    total = total + run_round(round)
end
print(total)
