-- Subscript reads and writes: the primes below 1,000,000 by the sieve of
-- Eratosthenes, repeated; prints the total count over all rounds.
local LIMIT, ROUNDS = 1000000, 10

local function count_primes(limit)
    local flags = {}
    for i = 1, limit do
        flags[i] = 1
    end
    flags[1] = 0
    for i = 2, limit do
        if i * i > limit then
            break
        end
        if flags[i] == 1 then
            for j = i * i, limit, i do
                flags[j] = 0
            end
        end
    end
    local count = 0
    for i = 1, limit do
        count = count + flags[i]
    end
    return count
end

local total = 0
for _ = 1, ROUNDS do
    total = total + count_primes(LIMIT)
end
print(total)
