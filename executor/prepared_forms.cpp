// The choice of the forms written when a routine is prepared
// (executor/prepared_forms.h).
#include "executor/prepared_forms.h"

#include <algorithm>

#include "executor/il.h"

namespace {

// Picks a replacement opcode for an instruction by looking at the one directly after it, and maps
// such a replacement back to its opcode. Two constant tables drive both directions: prepared_form
// finds the row by opcode and lets a helper test the following words, while prepared_form_opcode
// searches the form columns. Nothing here writes to the code; the caller gets the word to store.
struct ArithmeticFormRow {
    Opcode op;
    ILWord checked;  // op followed by an INTEGER_CHECK of its target, or 0
    ILWord read;     // op followed by the read t <- s[t] of its target, or 0
};
constexpr ArithmeticFormRow ArithmeticForms[] = {
    {PLUS, PLUS_IC, PLUS_READ},     {MINUS, MINUS_IC, MINUS_READ},    {MULTIPLY, MULTIPLY_IC, 0},
    {REMAINDER, REMAINDER_IC, 0}, {FLOOR_DIV, FLOOR_DIV_IC, 0},
};

struct ComparisonFormRow {
    Opcode op;
    ILWord branch;      // followed by an IF or a WHILE
    ILWord and_branch;  // followed by an SC1_AND_IF
};
constexpr ComparisonFormRow ComparisonForms[] = {
    {LESS, LESS_IF_T, LESS_AND_IF_T},          {GREATEREQ, GREATEREQ_IF_T, GREATEREQ_AND_IF_T},
    {EQUALS, EQUALS_IF_T, EQUALS_AND_IF_T},    {NOTEQ, NOTEQ_IF_T, NOTEQ_AND_IF_T},
    {LESSEQ, LESSEQ_IF_T, LESSEQ_AND_IF_T},    {GREATER, GREATER_IF_T, GREATER_AND_IF_T},
};

// One OPERATION_WORDS finds the next instruction for every table row only while these lengths
// agree.
static_assert(SameLength({PLUS, MINUS, MULTIPLY, REMAINDER, FLOOR_DIV, LESS, GREATEREQ, EQUALS, NOTEQ, LESSEQ, GREATER}));
constexpr int OPERATION_WORDS = InstructionLength(PLUS);
static_assert(SameLength({RHS_SUBS, RHS_SUBS_CHECK}) && SameLength({IF, WHILE}));

// Whether the instruction at `next` is the read t <- s[t] of t, s not t.
bool reads_at(const ILWord* next, ILWord t) {
    // When s is t itself, the arithmetic result has already replaced the sequence, so that read is
    // refused.
    return (next[0] == RHS_SUBS || next[0] == RHS_SUBS_CHECK) && next[2] == t && next[3] == t && next[1] != t;
}

ILWord arithmetic_form(const ArithmeticFormRow& row, const ILWord* words, const ILWord* end) {
    const ILWord* next = words + OPERATION_WORDS;
    const ILWord t = words[3];
    // The length test comes first, so no operand is read at or past `end`. PLUS a b t, then
    // INTEGER_CHECK t, gives PLUS_IC.
    if (row.checked && next + InstructionLength(INTEGER_CHECK) <= end && next[0] == INTEGER_CHECK && next[1] == t)
        return row.checked;
    if (row.read && next + InstructionLength(RHS_SUBS) <= end && reads_at(next, t)) return row.read;
    return row.op;
}

ILWord comparison_form(const ComparisonFormRow& row, const ILWord* words, const ILWord* end,
                       const std::vector<const ILWord*>& jumps) {
    const ILWord* next = words + OPERATION_WORDS;
    const ILWord t = words[3];
    if (next >= end) return row.op;
    const bool branch = next[0] == IF || next[0] == WHILE;
    if (!branch && next[0] != SC1_AND_IF) return row.op;
    // A jump landing on the branch would test a temporary the form never stored. The binary search
    // relies on `jumps` being sorted.
    if (next + (branch ? InstructionLength(IF) : InstructionLength(SC1_AND_IF)) > end || next[1] != t ||
        symbol_of(t)->mode != MODE_TEMPORARY || std::binary_search(jumps.begin(), jumps.end(), next))
        return row.op;
    // LESS before a WHILE gives LESS_IF_T, before an SC1_AND_IF LESS_AND_IF_T.
    return branch ? row.branch : row.and_branch;
}

}  // namespace

ILWord prepared_form(const ILWord* words, const ILWord* end, const std::vector<const ILWord*>& jumps) {
    for (const ArithmeticFormRow& row : ArithmeticForms)
        if (words[0] == row.op) return arithmetic_form(row, words, end);
    for (const ComparisonFormRow& row : ComparisonForms)
        if (words[0] == row.op) return comparison_form(row, words, end, jumps);
    return words[0];
}

// Several forms share one opcode: PLUS_IC and PLUS_READ both give PLUS.
ILWord prepared_form_opcode(ILWord op) {
    for (const ArithmeticFormRow& row : ArithmeticForms)
        if (op == row.checked || op == row.read) return row.op;
    for (const ComparisonFormRow& row : ComparisonForms)
        if (op == row.branch || op == row.and_branch) return row.op;
    return op;
}
