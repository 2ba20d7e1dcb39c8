// The choice of the integer forms (executor/integer_forms.h).
#include "executor/integer_forms.h"

namespace {

struct IntegerFormRow {
    Opcode op;
    ILWord checked;  // op followed by an INTEGER_CHECK of its target, or 0
    ILWord read;     // op followed by the read t <- s[t] of its target, or 0
};

constexpr IntegerFormRow IntegerForms[] = {
    {PLUS, PLUS_IC, PLUS_READ},     {MINUS, MINUS_IC, MINUS_READ},    {MULTIPLY, MULTIPLY_IC, 0},
    {REMAINDER, REMAINDER_IC, 0}, {FLOOR_DIV, FLOOR_DIV_IC, 0},
};
static_assert(SameLength({PLUS, MINUS, MULTIPLY, REMAINDER, FLOOR_DIV}));
constexpr int OPERATION_WORDS = InstructionLength(PLUS);

// Whether the instruction at `next` is the read t <- s[t] of t, s not t.
bool reads_at(const ILWord* next, ILWord t) {
    return (next[0] == RHS_SUBS || next[0] == RHS_SUBS_CHECK) && next[2] == t && next[3] == t && next[1] != t;
}
static_assert(SameLength({RHS_SUBS, RHS_SUBS_CHECK}));

}  // namespace

ILWord integer_form(const ILWord* words, const ILWord* end) {
    const ILWord* next = words + OPERATION_WORDS;
    for (const IntegerFormRow& row : IntegerForms) {
        if (words[0] != row.op) continue;
        const ILWord t = words[3];
        if (row.checked && next + InstructionLength(INTEGER_CHECK) <= end && next[0] == INTEGER_CHECK && next[1] == t)
            return row.checked;
        if (row.read && next + InstructionLength(RHS_SUBS) <= end && reads_at(next, t)) return row.read;
        break;
    }
    return words[0];
}

ILWord integer_form_opcode(ILWord op) {
    for (const IntegerFormRow& row : IntegerForms)
        if (op == row.checked || op == row.read) return row.op;
    return op;
}
