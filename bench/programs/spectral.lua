-- Floating point in a small routine: the spectral norm of an infinite matrix
-- cut to N x N, by 10 rounds of the power method. The two-argument entry
-- function returns a double and is called from the inner loops, its results
-- summed into a local; prints the norm to 9 decimals.
local N = 350

local function entry(i, j)
    return 1.0 / ((i + j) * (i + j + 1) / 2 + i + 1)
end

local function times_a(v)
    local result = {}
    for i = 0, N - 1 do
        local sum = 0.0
        for j = 0, N - 1 do
            sum = sum + entry(i, j) * v[j + 1]
        end
        result[i + 1] = sum
    end
    return result
end

local function times_a_transposed(v)
    local result = {}
    for i = 0, N - 1 do
        local sum = 0.0
        for j = 0, N - 1 do
            sum = sum + entry(j, i) * v[j + 1]
        end
        result[i + 1] = sum
    end
    return result
end

local function times_ata(v)
    return times_a_transposed(times_a(v))
end

local u, v = {}, nil
for i = 1, N do
    u[i] = 1.0
end
for round = 1, 10 do
    v = times_ata(u)
    u = times_ata(v)
end
local vbv, vv = 0.0, 0.0
for i = 1, N do
    vbv = vbv + u[i] * v[i]
    vv = vv + v[i] * v[i]
end
print(string.format("%.9f", math.sqrt(vbv / vv)))
