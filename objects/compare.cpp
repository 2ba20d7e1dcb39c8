// The ordering of objects: atoms by value, then sequences lexicographically.
#include "objects/compare.h"

#include <algorithm>
#include <vector>

#include "objects/arithmetic.h"

namespace {

// Two atoms as doubles; an unordered pair (a NaN) gives -1.
int compare_atoms(object a, object b) {
    double x = as_double(a), y = as_double(b);
    return x > y ? 1 : x == y ? 0 : -1;
}

}  // namespace

int compare_objects(object a, object b) {
    if (!is_sequence(a)) return is_sequence(b) ? -1 : compare_atoms(a, b);
    if (!is_sequence(b)) return 1;

    // The pair of sequences being walked and the index reached; the pairs
    // above it wait on a heap stack, so nesting depth costs no machine stack.
    struct Level {
        const SequenceBlock* a;
        const SequenceBlock* b;
        std::int32_t i;
    };
    std::vector<Level> parents;
    Level level{sequence_block(a), sequence_block(b), 0};
    for (;;) {
        if (level.i < std::min(level.a->length, level.b->length)) {
            ++level.i;
            object x = elements(level.a)[level.i];
            object y = elements(level.b)[level.i];
            if (x == y) continue;
            if (is_sequence(x) && is_sequence(y)) {
                parents.push_back(level);
                level = {sequence_block(x), sequence_block(y), 0};
                continue;
            }
            int decided = is_integer(x) && is_integer(y) ? (x < y ? -1 : 1) : compare_objects(x, y);
            if (decided != 0) return decided;
            continue;
        }
        // A shorter prefix sorts first; an equal pair lets its parent go on.
        int decided = (level.a->length > level.b->length) - (level.a->length < level.b->length);
        if (decided != 0 || parents.empty()) return decided;
        level = parents.back();
        parents.pop_back();
    }
}
