-- Allocation in nested tables: binary trees. A tree of depth 16 is built
-- first and stays alive while trees of depth 14 are built and walked 100
-- times; a node is {left, right} and a leaf is {}. Prints the sum of the
-- node counts.
local LONG_DEPTH, DEPTH, ROUNDS = 16, 14, 100

local function make(depth)
    if depth == 0 then
        return {}
    end
    return {make(depth - 1), make(depth - 1)}
end

local function nodes(tree)
    if #tree == 0 then
        return 1
    end
    return 1 + nodes(tree[1]) + nodes(tree[2])
end

local long_lived = make(LONG_DEPTH)
local total = 0
for round = 1, ROUNDS do
    total = total + nodes(make(DEPTH))
end
total = total + nodes(long_lived)
print(total)
