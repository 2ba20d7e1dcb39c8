# Allocation in nested lists: binary trees. A tree of depth 16 is built
# first and stays alive while trees of depth 14 are built and walked 100
# times; a node is [left, right] and a leaf is []. Prints the sum of the
# node counts.
LONG_DEPTH, DEPTH, ROUNDS = 16, 14, 100


def make(depth):
    if depth == 0:
        return []
    return [make(depth - 1), make(depth - 1)]


def nodes(tree):
    if len(tree) == 0:
        return 1
    return 1 + nodes(tree[0]) + nodes(tree[1])


long_lived = make(LONG_DEPTH)
total = 0
for round in range(ROUNDS):
    total += nodes(make(DEPTH))
total += nodes(long_lived)
print(total)
