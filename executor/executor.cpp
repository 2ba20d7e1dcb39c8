// The executor loop: one computed-goto dispatch per instruction over the
// handlers of all 168 opcode numbers.
//
// Handlers read their operands relative to pc. Integer operands are tested
// first everywhere and take the inline paths of objects/arithmetic.h; other
// operands go to the general object-core routines. A handler that stores
// into a variable computes the new value first and releases the old one
// last (store_object), so x = x[1] and s = append(s, s) are safe.
#include "executor/executor.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "executor/api.h"
#include "executor/calls.h"
#include "executor/il.h"
#include "executor/messages.h"
#include "executor/raw_memory.h"
#include "executor/services.h"
#include "objects/arithmetic.h"
#include "objects/compare.h"
#include "objects/failure.h"
#include "objects/random.h"
#include "objects/sequence_ops.h"
#include "platform/host.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/keyboard.h"

namespace msg = executor_messages;

ILWord* CurrentInstruction = nullptr;
bool ExecutingFlag = false;
bool CountProfilingOn = true;
std::int32_t TracedLineRing[TRACED_LINE_RING_SIZE];
int TracedLineNext = 0;
bool AnyLineTraced = false;
std::int32_t CurrentTracedLine = 0;

// ---- small helpers -----------------------------------------------------------

// An owned value into a symbol's value word, releasing the old value last.
static inline void store(ILWord target, object v) { store_object(&value_of(target), v); }

// a op b when not both are integers: two atoms go straight to the double
// entry of the operation table, sequences element-wise through apply_binary.
// FLOOR_DIV has no table row and always takes the general path.
static inline object general_binary(int op, object a, object b) {
    if (op != FLOOR_DIV && !is_sequence(a) && !is_sequence(b))
        return OperationTable[op].real(as_double(a), as_double(b));
    return apply_binary(op, a, b);
}

// Two spares, each an AtomBlock with reference count 1 that no variable
// holds, or 0. A comparison, the fetch of x[i] op= e, a function's return or
// x + 1 whose target held the only reference to a block keeps the block here
// instead of freeing it (store_sparing), and the next double result that
// cannot reuse its target's block takes it, so a loop like
//     while x * x + y * y <= 4.0 do
// allocates nothing although the comparison's 0 or 1 replaces the sum's atom.
// Two, since a loop like
//     for j = 0 to n - 1 do sum += f(i, j) * v[j + 1] end for
// gives up two blocks (the last result of f and the last product, under
// j + 1) before it needs two (f's quotient and the next product).
static object SpareAtom = 0, SecondSpareAtom = 0;

// An AtomBlock holding d with reference count 1: a spare when there is one.
static inline object fresh_atom(double d) {
    object box;
    if (SpareAtom) {
        box = SpareAtom;
        SpareAtom = 0;
    } else if (SecondSpareAtom) {
        box = SecondSpareAtom;
        SecondSpareAtom = 0;
    } else {
        box = new_double(d);
    }
    atom_block(box)->value = d;
    return box;
}

// The region's base moved down by the atom tag's offset, so that the block of
// an AtomBlock word x is at AtomsBase + 8 * x, x read as unsigned: the same
// address as atom_block(x), reached through the addressing of the load itself
// instead of a shift of the word first (one instruction fewer per operand
// block the atom forms and ASSIGN read). Set where the executor starts; the
// region does not move once reserved.
static std::uintptr_t AtomsBase = 0;
static inline AtomBlock* atom_at(object x) {
    return reinterpret_cast<AtomBlock*>(AtomsBase + (std::uintptr_t(std::uint32_t(x)) << 3));
}
// The same for the block of a SequenceBlock word, for the element paths.
static std::uintptr_t SequencesBase = 0;
static inline SequenceBlock* sequence_at(object x) {
    return reinterpret_cast<SequenceBlock*>(SequencesBase + (std::uintptr_t(std::uint32_t(x)) << 3));
}

// t <- the atom d. A target whose AtomBlock nothing else holds takes the new
// double in place, which spares an allocation and a release per operation in
// float-heavy loops; the operands were read before, so t = t * t is safe.
// Marked likely so that the compiler lays the in-place store out in line.
static inline void store_double(ILWord target, double d) {
    object t = value_of(target);
    if (is_atom_block(t) && atom_at(t)->ref_count == 1) [[likely]] {
        atom_at(t)->value = d;
        return;
    }
    store(target, fresh_atom(d));
}

// store, except that an AtomBlock the word alone held becomes a spare when
// one is free. For targets that take one double after another in turn with
// other values: the 0 or 1 of a comparison, the fetch of x[i] op= e, the
// result of a function, the element address of a nested target, x + 1, the
// read of x[i][j].
static inline void store_sparing(ILWord target, object v) {
    object& slot = value_of(target);
    const object old = slot;
    slot = v;
    if (is_reference(old)) [[unlikely]] {
        if (is_atom_block(old) && reference_count(old) == 1) {
            if (!SpareAtom) {
                SpareAtom = old;
                return;
            }
            if (!SecondSpareAtom) {
                SecondSpareAtom = old;
                return;
            }
        }
        release_object(old);
    }
}

// The fetch of x[i] op= e: t <- s[index]. Its temporary usually still holds
// the block of the last such operation's result, which the element store
// copied into the element's own block (assign_subscript); that block becomes
// the spare, and the operation, whose target now shares the element, takes
// it, so the whole statement allocates nothing.
static inline void fetch_element(ILWord target, object s, object index) {
    object e = subscript(s, index);
    add_reference(e);
    store_sparing(target, e);
}

// The form of + - * / on two AtomBlocks that the instruction at pc becomes:
// `checked` when an ATOM_CHECK of its target follows, which it steps over.
static inline ILWord atoms_form(const ILWord* pc, ExecutorForm plain, ExecutorForm checked) {
    return pc[4] == ATOM_CHECK && pc[5] == pc[3] ? checked : plain;
}

// The operation of each opcode and form that combine_atoms takes: a table,
// so that the one test of an opcode is a load and a dense switch.
enum class AtomOperation : std::uint8_t { None, Plus, Minus, Times, Divide };
static constexpr auto AtomOperations = [] {
    std::array<AtomOperation, MAX_EXECUTOR_FORM + 1> table{};
    table[PLUS] = table[PLUS_ATOMS] = AtomOperation::Plus;
    table[MINUS] = table[MINUS_ATOMS] = AtomOperation::Minus;
    table[MULTIPLY] = table[MULTIPLY_ATOMS] = AtomOperation::Times;
    table[DIVIDE] = table[DIVIDE_ATOMS] = AtomOperation::Divide;
    return table;
}();

// r <- x op y for an opcode `op` of + - * / or its _ATOMS form; false for any
// other opcode and for a divisor of 0.0, which the instruction itself reports.
// `op` is the opcode word of an instruction boundary, 1 .. MAX_EXECUTOR_FORM.
[[gnu::always_inline]] static inline bool combine_atoms(ILWord op, double x, double y, double& r) {
    switch (AtomOperations[std::size_t(op)]) {
    case AtomOperation::Plus: r = x + y; return true;
    case AtomOperation::Minus: r = x - y; return true;
    case AtomOperation::Times: r = x * y; return true;
    case AtomOperation::Divide:
        if (y == 0.0) return false;
        r = x / y;
        return true;
    default: return false;
    }
}
// True for the opcodes combine_atoms takes: + - * / of four words.
static inline bool combines_atoms(ILWord op) {
    double r;
    return combine_atoms(op, 1.0, 1.0, r);
}

// True when the operation of x[i] op= e, which the fetch at pc precedes, is
// + - * or / combining the element with e into the operand of a store of the
// fetch's kind (PASSIGN_SUBS for a fetch through a pointer), which then
// follows it as the next instruction; the hand-over checked that a store
// starts there when the operation has its four words, and the fetch gives the
// store its first operand. Operand words are never rewritten, opcodes are:
// the operation may have become its _ATOMS form.
static inline bool fetch_operation_fits(const ILWord* pc, bool through_pointer) {
    const ILWord* operation = pc + InstructionLength(ASSIGN_OP_SUBS);
    const ILWord* store = pc + OP_ASSIGN_SUBS_STORE;
    if (operation[1] != pc[3] || operation[3] != store[3] || store[2] != pc[2] ||
        (store[0] == PASSIGN_SUBS) != through_pointer)
        return false;
    return combines_atoms(operation[0]);
}
static_assert(SameLength({ASSIGN_OP_SUBS, PASSIGN_OP_SUBS, PLUS, ASSIGN_SUBS, PASSIGN_SUBS}));

// A shared AtomBlock element gives its reference up for a block of its own
// holding d. Out of line, so that operate_on_element needs no stack frame.
[[gnu::noinline]] static void replace_element_atom(object* element, double d) {
    const object old = *element;
    *element = fresh_atom(d);
    --reference_count(old);
}

// x[i] op= e in one step once e's value y is known, for a fetch at pc that
// fetch_operation_fits and whose sequence is in *holder: when the element is
// an AtomBlock (and y a divisor other than 0.0), *holder an unshared
// sequence and i an integer in range, the element takes the result, in its
// own block when it alone holds it, else in a block of its own, and the
// result is true. Neither the fetch's temporary nor the operation's target is
// written.
[[gnu::always_inline]] static inline bool combine_into_element(const ILWord* pc, object* holder, double y) {
    const object s = *holder;
    if (!is_sequence(s)) return false;
    SequenceBlock* block = sequence_at(s);
    const object i = value_of(pc[2]);
    if (block->ref_count != 1 || !index_in_range(block, i)) return false;
    object* element = &elements(block)[i];
    const object a = *element;
    if (!is_atom_block(a)) return false;
    double r;
    if (!combine_atoms(pc[InstructionLength(ASSIGN_OP_SUBS)], atom_at(a)->value, y, r)) return false;
    if (atom_at(a)->ref_count == 1) [[likely]] {
        atom_at(a)->value = r;
    } else {
        replace_element_atom(element, r);
    }
    return true;
}
// The same with e an AtomBlock, read from the operation's operand. Out of
// line, so that the executor loop's code stays as it is.
[[gnu::noinline]] static bool operate_on_element(const ILWord* pc, object* holder) {
    const object e = value_of(pc[InstructionLength(ASSIGN_OP_SUBS) + 2]);
    return is_atom_block(e) && combine_into_element(pc, holder, atom_at(e)->value);
}

// A subscript read t <- s[i] followed by the read t <- t[k].
static inline bool reads_nested(const ILWord* pc) {
    const ILWord* next = pc + InstructionLength(RHS_SUBS);
    return (next[0] == RHS_SUBS || next[0] == RHS_SUBS_CHECK) && next[1] == pc[3] && next[3] == pc[3];
}

// The element s[i][k] of the two reads at pc that reads_nested joined, when
// s and s[i] are sequences and i and k in range, else null. Each test comes
// before the loads that need it; index_in_range is the whole test of an index.
static inline const object* nested_element(const ILWord* pc) {
    const object s = value_of(pc[1]);
    if (!is_sequence(s)) return nullptr;
    const SequenceBlock* outer = sequence_at(s);
    const object i = value_of(pc[2]);
    if (!index_in_range(outer, i)) return nullptr;
    const object row = elements(outer)[i];
    if (!is_sequence(row)) return nullptr;
    const SequenceBlock* inner = sequence_at(row);
    const object k = value_of(pc[InstructionLength(RHS_SUBS) + 2]);
    if (!index_in_range(inner, k)) return nullptr;
    return &elements(inner)[k];
}

// Where x[i][j] op= e finds e in the one-step forms of LHS_SUBS1 x i p c:
//   Given         e is an operand (LHS_SUBS1_OP_ATOMS)
//   Computed      e is a op2 b, one + - * / right before the fetch
//                 (LHS_SUBS1_OP2_ATOMS)
//   ReadComputed  the same with a or b the temporary of a nested read
//                 y[k][m] right before that (LHS_SUBS1_READ_OP2_ATOMS)
enum class NestedOperand { Given, Computed, ReadComputed };

// The instructions of each kind between LHS_SUBS1 and the fetch.
static inline const ILWord* nested_read(const ILWord* pc) { return pc + InstructionLength(LHS_SUBS1); }
static inline const ILWord* nested_operation(const ILWord* pc, NestedOperand kind) {
    return nested_read(pc) + (kind == NestedOperand::ReadComputed ? 2 * InstructionLength(RHS_SUBS) : 0);
}
static inline const ILWord* nested_fetch(const ILWord* pc, NestedOperand kind) {
    return kind == NestedOperand::Given ? nested_read(pc)
                                        : nested_operation(pc, kind) + OP_ASSIGN_OPERATION_WORDS;
}
// RHS_SUBS, RHS_SUBS_CHECK or a form one of them took.
static inline bool is_subscript_read(ILWord op) {
    return op == RHS_SUBS || op == RHS_SUBS_CHECK || op == RHS_SUBS_READ || op == RHS_SUBS_NESTED;
}

// Whether the instructions of `kind` after LHS_SUBS1 at pc are there: the
// fetch through p whose operation and store fetch_operation_fits, and before
// it what `kind` says. Each instruction is tested before the words after it
// are read, so that the test stays on instruction boundaries inside the code.
// e, and the read's temporary t (which may be e), are temporaries, which the
// one step does not write, and neither is x, i, p, j or the fetch's
// temporary, nor an index of the read, so that the one step reads each of
// those as the instructions do.
static bool has_nested_shape(const ILWord* pc, NestedOperand kind) {
    const ILWord* read = nested_read(pc);
    const ILWord* second = read + InstructionLength(RHS_SUBS);
    if (kind == NestedOperand::ReadComputed &&
        !(is_subscript_read(read[0]) && is_subscript_read(second[0]) && second[1] == read[3] && second[3] == read[3]))
        return false;
    const ILWord* middle = nested_operation(pc, kind);
    if (kind != NestedOperand::Given && !combines_atoms(middle[0])) return false;
    const ILWord* fetch = nested_fetch(pc, kind);
    if ((fetch[0] != PASSIGN_OP_SUBS && fetch[0] != PASSIGN_OP_SUBS_ATOMS) || fetch[1] != pc[3] ||
        !fetch_operation_fits(fetch, true))
        return false;
    if (kind == NestedOperand::Given) return true;
    const ILWord e = middle[3];
    auto own = [&](ILWord w) { return w == pc[1] || w == pc[2] || w == pc[3] || w == fetch[2] || w == fetch[3]; };
    auto temporary = [](ILWord w) { return symbol_of(w)->mode == MODE_TEMPORARY; };
    if (fetch[InstructionLength(PASSIGN_OP_SUBS) + 2] != e || !temporary(e) || own(e) || middle[1] == pc[3] ||
        middle[2] == pc[3])
        return false;
    if (kind == NestedOperand::Computed) return true;
    const ILWord t = read[3];
    return temporary(t) && !own(t) && t != read[1] && t != read[2] && t != second[2] && e != read[2] &&
           e != second[2] && (middle[1] == t || middle[2] == t);
}

// The form LHS_SUBS1 at pc takes the first time it runs: a one-step form when
// the instructions after it have its shape, else LHS_SUBS1_PLAIN. The operand
// words are fixed, so the shape is tested here once; the forms test the values
// on every run.
static ILWord nested_target_form(const ILWord* pc) {
    if (has_nested_shape(pc, NestedOperand::Given)) return LHS_SUBS1_OP_ATOMS;
    if (has_nested_shape(pc, NestedOperand::Computed)) return LHS_SUBS1_OP2_ATOMS;
    if (has_nested_shape(pc, NestedOperand::ReadComputed)) return LHS_SUBS1_READ_OP2_ATOMS;
    return LHS_SUBS1_PLAIN;
}

// The AtomBlock value of operand w of the operation before the fetch. False
// when it holds no AtomBlock.
static inline bool operand_atom(ILWord w, double& v) {
    const object a = value_of(w);
    if (!is_atom_block(a)) return false;
    v = atom_at(a)->value;
    return true;
}

// What a one-step form of LHS_SUBS1 did: the whole statement; nothing, for
// values it takes on other runs (a shared sequence, an index out of range, an
// element of another kind, a divisor of 0.0); or nothing, for operands that
// are no AtomBlocks, which tells the form to become LHS_SUBS1_PLAIN, so that
// x[i][j] += 1 on integers pays its tests once.
enum class NestedRun { Done, Unusual, OtherOperands };

// x[i][j] op= e in one step, for LHS_SUBS1 at pc in the form of `kind`: when x
// is an unshared sequence, i an integer in range and e an AtomBlock (or the
// operation before the fetch has AtomBlocks, the nested read's element among
// them, and a divisor other than 0.0), x[i] and e go to combine_into_element.
// None of the statement's temporaries is written (has_nested_shape), the
// pointer temporary p included, which keeps any integer or AtomBlock it held.
// Unless the result is Done, x and x[i] are as they were, so that the
// instructions run as they are, the failures included.
template <NestedOperand kind>
[[gnu::always_inline]] static inline NestedRun operate_on_row_element(const ILWord* pc) {
    // p may hold what another statement's temporary left there. A sequence
    // is let go of first, as LHS_SUBS1 would; an AtomBlock stays, as blocks
    // stay in temporaries between statements, so that the next double
    // written into that word goes into it.
    if (is_sequence(value_of(pc[3]))) [[unlikely]]
        store(pc[3], 0);
    const object s = value_of(pc[1]);
    if (!is_sequence(s)) return NestedRun::Unusual;
    SequenceBlock* outer = sequence_at(s);
    const object i = value_of(pc[2]);
    if (outer->ref_count != 1 || !index_in_range(outer, i)) return NestedRun::Unusual;
    const ILWord* fetch = nested_fetch(pc, kind);
    double y;
    if constexpr (kind == NestedOperand::Given) {
        if (!operand_atom(fetch[InstructionLength(PASSIGN_OP_SUBS) + 2], y)) return NestedRun::OtherOperands;
    } else {
        const ILWord* middle = nested_operation(pc, kind);
        double a, b;
        if constexpr (kind == NestedOperand::Computed) {
            if (!operand_atom(middle[1], a) || !operand_atom(middle[2], b)) return NestedRun::OtherOperands;
        } else {
            const ILWord* read = nested_read(pc);
            const object* element = nested_element(read);
            if (!element || !is_atom_block(*element)) return NestedRun::Unusual;
            const double r = atom_at(*element)->value;
            // The element stands for the read's temporary.
            auto operand = [&](ILWord w, double& v) { return w == read[3] ? (v = r, true) : operand_atom(w, v); };
            if (!operand(middle[1], a) || !operand(middle[2], b)) return NestedRun::OtherOperands;
        }
        if (!combine_atoms(middle[0], a, b, y)) return NestedRun::Unusual;
    }
    return combine_into_element(fetch, &elements(outer)[i], y) ? NestedRun::Done : NestedRun::Unusual;
}

// op a when a is not an integer: an atom goes to the double entry.
static inline object general_unary(int op, object a) {
    return is_sequence(a) ? apply_unary(op, a) : OperationTable[op].real(atom_value(a), 0.0);
}

// The truth of a condition; a sequence is refused.
static inline bool condition(object a) {
    if (is_integer(a)) return a != 0;
    if (is_sequence(a)) ReportFailure(msg::ConditionNotAtom);
    return atom_value(a) != 0.0;
}

// An atom counts up in a for-loop unless it is below zero.
static inline bool counts_up(object inc) { return is_integer(inc) ? inc >= 0 : !(atom_value(inc) < 0.0); }

// A result of an integer-only form that left the integer range: stored as an
// atom, then reported as a type-check failure of the target.
[[noreturn]] static void integer_target_failure(ILWord target, object v) {
    store(target, v);
    TypeCheckFailed(symbol_of(target), false);
}

// An atom operand may give an integral atom, which the target takes as an
// integer, as the type check of a plain assignment would.
static inline void store_integer_result(ILWord target, object r) {
    if (!is_integer(r)) {
        object n = normalize_atom(r);
        if (!is_integer(n)) integer_target_failure(target, r);
        release_object(r);
        r = n;
    }
    store(target, r);
}

// The sequence held by a variable about to be subscripted.
static inline object subscripted(object s, const MessagePair& failure) {
    if (!is_sequence(s)) ReportFailure(failure);
    return s;
}

// The element slot reached through a pointer temporary.
static inline object* pointed_slot(ILWord pointer) { return slot_address(value_of(pointer)); }

// CONCAT_N n a_n ... a_1 target. Its own function, so that the operand list
// of a long concatenation is freed before the dispatch jump: a computed goto
// out of a scope runs no destructors.
static void concatenate_operands(const ILWord* pc) {
    std::int32_t n = std::int32_t(pc[1]);
    object* few[16];
    std::vector<object*> many;
    object** operands = few;
    if (n > 16) {
        many.resize(std::size_t(n));
        operands = many.data();
    }
    for (std::int32_t k = 0; k < n; ++k) operands[k] = &value_of(pc[2 + k]);
    concatenate_many(&value_of(pc[2 + n]), operands, n);
}

// Makes the sequence in `holder` unshared and gives the slot of its element
// `index`, which must hold a sequence (the next level of a nested target).
// In line for the first level of x[i][j] op= e, out of line for the others.
[[gnu::always_inline]] static inline object* unshared_element_slot_inline(object* holder, object index) {
    if (!is_sequence(*holder)) ReportFailure(msg::SubscriptAtomAssigning);
    SequenceBlock* s = sequence_block(*holder);
    if (s->ref_count != 1) {
        s = copy_sequence(s);  // drops the holder's reference to the shared block
        *holder = make_sequence(s);
    }
    object* slot = &elements(s)[checked_position(SubscriptUse::Assigning, s, index)];
    if (!is_sequence(*slot)) ReportFailure(msg::SubscriptAtomAssigning);
    return slot;
}
static object* unshared_element_slot(object* holder, object index) {
    return unshared_element_slot_inline(holder, index);
}

// The read of x[i][j] into a target that does not hold an AtomBlock of its
// own: an atom element goes into a block of the target's own (a spare when
// there is one), so that the element's block stays unshared and x[i][j] op= e
// keeps writing into it in place; after the first such read the target keeps
// its block and the executor loop copies the double into it.
[[gnu::noinline]] static void store_nested_element(ILWord target, object e) {
    if (is_atom_block(e)) {
        store(target, fresh_atom(atom_value(e)));
        return;
    }
    add_reference(e);
    store_sparing(target, e);
}

// ---- the loop ----------------------------------------------------------------

void execute(ILWord* start) {
    if (!start) return;
    ExecutingFlag = true;
    AtomsBase = std::uintptr_t(object_region_base) - (std::uintptr_t(ATOM_TAG) << 3);
    SequencesBase = std::uintptr_t(object_region_base) - (std::uintptr_t(SEQUENCE_TAG) << 3);
    // A call-back runs inside an instruction of its caller, whose address
    // failure reports need again once the call-back is over.
    ILWord* const calling_instruction = CurrentInstruction;

    static void* const handlers[MAX_EXECUTOR_FORM + 1] = {
        &&bad_opcode,
#define VORLAN_HANDLER(number, name, ...) &&op_##name,
        VORLAN_OPCODE_TABLE(VORLAN_HANDLER)
#undef VORLAN_HANDLER
#define VORLAN_FORM_HANDLER(name) &&op_##name,
        VORLAN_EXECUTOR_FORM_TABLE(VORLAN_FORM_HANDLER)
#undef VORLAN_FORM_HANDLER
    };

    ILWord* pc = start;

// One bounds test and one indexed jump; the instruction's address is kept
// for failure reports before its handler runs. The first instruction may be
// a form the executor wrote (a PROC form at the start of the top level).
#define DISPATCH()                                                      \
    do {                                                                \
        CurrentInstruction = pc;                                        \
        if (std::uintptr_t(*pc - 1) >= std::uintptr_t(MAX_EXECUTOR_FORM)) goto bad_opcode; \
        goto* handlers[*pc];                                            \
    } while (0)
// An instruction boundary of checked code needs no bounds test: the hand-over
// checked the opcode at every boundary, that jumps land on boundaries and that
// the code does not run off its end (convert_code), and run-time rewrites
// store valid opcodes. The next instruction, a jump target, a routine's first
// one and the one after a call are such boundaries.
#define CONTINUE_AT(address)     \
    do {                         \
        pc = (address);          \
        CurrentInstruction = pc; \
        goto* handlers[*pc];     \
    } while (0)
#define NEXT(words) CONTINUE_AT(pc + (words))
#define JUMP(word) CONTINUE_AT(jump_target(word))
// The jump back to the top of a loop. A loop that only computes reaches no
// key read or output, so this is where it notices the interrupt key and ends
// the run through its normal end.
#define LOOP_BACK(word)                                   \
    do {                                                  \
        pc = jump_target(word);                           \
        if (interrupt_pending()) goto break_pending;      \
        CONTINUE_AT(pc);                                  \
    } while (0)

#define A value_of(pc[1])
#define B value_of(pc[2])
#define C value_of(pc[3])

// Handlers advance by their opcode's length in the opcode table; a handler
// that several opcodes share asserts that they have one length.
#define WORDS(name) InstructionLength(name)

// t <- a op b, the integer entry when both words are integers.
#define BINARY(name, integer_entry)                                                          \
    op_##name : {                                                                           \
        object a = A, b = B;                                                                \
        store(pc[3], is_integer(a) && is_integer(b) ? integer_entry(a, b) : general_binary(name, a, b)); \
        NEXT(WORDS(name));                                                                  \
    }
// An instruction of `words` words whose target, its last operand word, now
// holds an AtomBlock: an ATOM_CHECK of that target right after it cannot fail
// and is stepped over.
#define NEXT_AFTER_ATOM(words)                                                              \
    do {                                                                                    \
        if (pc[words] == ATOM_CHECK && pc[words + 1] == pc[words - 1]) NEXT(words + WORDS(ATOM_CHECK)); \
        NEXT(words);                                                                        \
    } while (0)
// The same for +, -, * and /: two atoms are combined here and stored through
// store_double when `allowed` holds (a divisor of 0 fails in apply_binary),
// and so are two integers when `inexact` holds (a quotient with a fraction).
#define ARITHMETIC(name, integer_entry, op, allowed, inexact)                                \
    op_##name : {                                                                           \
        object a = A, b = B;                                                                \
        if (is_integer(a) && is_integer(b)) [[likely]] {                                    \
            if (inexact) {                                                                  \
                store_double(pc[3], double(a) op double(b));                                \
                NEXT_AFTER_ATOM(WORDS(name));                                               \
            }                                                                               \
            store(pc[3], integer_entry(a, b));                                              \
            NEXT(WORDS(name));                                                              \
        }                                                                                   \
        if (!is_sequence(a) && !is_sequence(b) && (allowed)) {                              \
            if (is_atom_block(a) && is_atom_block(b)) *pc = atoms_form(pc, name##_ATOMS, name##_ATOMS_C); \
            store_double(pc[3], as_double(a) op as_double(b));                              \
            NEXT_AFTER_ATOM(WORDS(name));                                                   \
        }                                                                                   \
        store(pc[3], apply_binary(name, a, b));                                             \
        NEXT(WORDS(name));                                                                  \
    }
// The forms of + - * / on two AtomBlocks: the operands' tests, the operation
// and store_double, and no ATOM_CHECK after them to test (_C steps over it).
// Anything else gives the instruction its opcode back and runs that.
#define ATOMS_FORMS(name, op, allowed)                                                       \
    ATOMS_FORM(name##_ATOMS, name, op, allowed, WORDS(name))                                \
    ATOMS_FORM(name##_ATOMS_C, name, op, allowed, WORDS(name) + WORDS(ATOM_CHECK))
#define ATOMS_FORM(form, name, op, allowed, words)                                           \
    op_##form : {                                                                           \
        object a = A, b = B;                                                                \
        if (is_atom_block(a) && is_atom_block(b) && (allowed)) [[likely]] {                 \
            store_double(pc[3], atom_at(a)->value op atom_at(b)->value);                    \
            NEXT(words);                                                                    \
        }                                                                                   \
        *pc = name;                                                                         \
        goto op_##name;                                                                     \
    }
// The six comparisons: opcode, operator on integers, test of two doubles.
#define VORLAN_COMPARISONS(X)                                                                   \
    X(LESS, <, real_less) X(GREATEREQ, >=, real_greatereq) X(EQUALS, ==, real_equals)           \
    X(NOTEQ, !=, real_noteq) X(LESSEQ, <=, real_lesseq) X(GREATER, >, real_greater)
// r <- a op b for two atoms, 0 or 1 without a call; `sequence` runs when
// either operand is a sequence.
#define COMPARE_ATOMS(r, integer_op, real_test, sequence)                                   \
    object a = A, b = B;                                                                    \
    object r;                                                                               \
    if (is_integer(a) && is_integer(b)) [[likely]] r = a integer_op b;                      \
    else if (!is_sequence(a) && !is_sequence(b)) r = real_test(as_double(a), as_double(b)); \
    else sequence;
// t <- a op b for the six comparisons. When the next instruction is an IF,
// WHILE or SC1_AND_IF testing t, the instruction becomes the form that takes
// that branch itself, and runs as it.
static_assert(SameLength({IF, WHILE}));
#define COMPARISON(name, integer_op, real_test)                                             \
    op_##name : {                                                                           \
        COMPARE_ATOMS(r, integer_op, real_test, {                                           \
            store(pc[3], apply_binary(name, a, b));                                         \
            NEXT(WORDS(name));                                                              \
        })                                                                                  \
        const ILWord* next = pc + WORDS(name);                                              \
        if ((*next == IF || *next == WHILE || *next == SC1_AND_IF) && next[1] == pc[3]) {   \
            *pc = *next == SC1_AND_IF ? name##_AND_IF : name##_IF;                          \
            CONTINUE_AT(pc);                                                                \
        }                                                                                   \
        store_sparing(pc[3], r);                                                            \
        NEXT(WORDS(name));                                                                  \
    }
// The forms of a comparison followed by `branch` (IF or WHILE, or
// SC1_AND_IF) on its target: t still receives the result, for the
// traceback, and the branch is taken here. Sequences take the general path.
// The _T forms (executor/prepared_forms.h) leave the temporary alone.
// Sequences give the _T forms their opcode back (written back rather than
// jumped to, as the integer forms below).
#define COMPARISON_FORM(form, name, integer_op, real_test, branch, keeps_result, sequence)  \
    op_##form : {                                                                           \
        COMPARE_ATOMS(r, integer_op, real_test, sequence)                                   \
        if (keeps_result) store_sparing(pc[3], r);                                          \
        if (r) NEXT(WORDS(name) + WORDS(branch));                                           \
        JUMP(pc[WORDS(name) + WORDS(branch) - 1]);                                          \
    }
#define COMPARISON_FORMS(name, integer_op, real_test)                                                       \
    COMPARISON_FORM(name##_IF, name, integer_op, real_test, IF, true, goto op_##name)                       \
    COMPARISON_FORM(name##_AND_IF, name, integer_op, real_test, SC1_AND_IF, true, goto op_##name)           \
    COMPARISON_FORM(name##_IF_T, name, integer_op, real_test, IF, false, { *pc = name; CONTINUE_AT(pc); })  \
    COMPARISON_FORM(name##_AND_IF_T, name, integer_op, real_test, SC1_AND_IF, false, { *pc = name; CONTINUE_AT(pc); })
// The integer forms of executor/prepared_forms.h. t <- a op b followed by an
// INTEGER_CHECK of t: an integer result steps over the check. Other operands
// give the instruction its opcode back and run it, and the check after it
// (written back rather than jumped to, which keeps GCC's code for the plain
// operations as it is).
#define INTEGER_CHECKED(form, name, integer_entry)                                           \
    op_##form : {                                                                           \
        object a = A, b = B;                                                                \
        if (is_integer(a) && is_integer(b)) [[likely]] {                                    \
            const object r = integer_entry(a, b);                                           \
            store(pc[3], r);                                                                \
            if (is_integer(r)) [[likely]]                                                   \
                NEXT(WORDS(name) + WORDS(INTEGER_CHECK));                                   \
            NEXT(WORDS(name));                                                              \
        }                                                                                   \
        *pc = name;                                                                         \
        CONTINUE_AT(pc);                                                                    \
    }
// t <- a op b followed by the read t <- s[t]: both in one step when a and b
// are integers whose sum or difference, taken in 32 bits, is an index of the
// sequence s (it then lies in the integer range). Anything else gives the
// instruction its opcode back and runs the operation, then the read, which
// reports its own failures.
#define INDEX_READ(form, name, op)                                                           \
    op_##form : {                                                                           \
        static_assert(SameLength({name, RHS_SUBS}));                                        \
        object a = A, b = B, s = value_of(pc[WORDS(name) + 1]);                             \
        if (is_integer(a)) [[likely]]                                                       \
        if (is_integer(b)) [[likely]]                                                       \
        if (is_sequence(s)) [[likely]] {                                                    \
            const object i = object(std::uint32_t(a) op std::uint32_t(b));                  \
            const SequenceBlock* block = sequence_block(s);                                 \
            if (index_in_range(block, i)) [[likely]] {                                      \
                const object e = elements(block)[std::uint32_t(i)];                         \
                add_reference(e);                                                           \
                store(pc[3], e);                                                            \
                NEXT(WORDS(name) + WORDS(RHS_SUBS));                                        \
            }                                                                               \
        }                                                                                   \
        *pc = name;                                                                         \
        CONTINUE_AT(pc);                                                                    \
    }
// t (second S) <- op a.
#define UNARY(name, integer_entry)                                                           \
    op_##name : {                                                                           \
        object a = A;                                                                       \
        store(pc[2], is_integer(a) ? integer_entry(a, 0) : general_unary(name, a));         \
        NEXT(WORDS(name));                                                                  \
    }
// Continue when a op b holds, else jump: the name_IFW form and its _I form,
// whose operands are known integers and take the first test. Two atoms
// compare as doubles; sequences compare element-wise and the result must be
// an atom.
#define COMPARE_IFW(name, op, real_test)                                         \
    static_assert(SameLength({name##_IFW, name##_IFW_I}));                       \
    op_##name##_IFW_I:                                                           \
    op_##name##_IFW : {                                                          \
        object a = A, b = B;                                                     \
        if (is_integer(a) && is_integer(b)) [[likely]] {                         \
            if (a op b) NEXT(WORDS(name##_IFW));                                 \
            JUMP(pc[3]);                                                         \
        }                                                                        \
        bool holds;                                                              \
        if (!is_sequence(a) && !is_sequence(b)) {                                \
            holds = real_test(as_double(a), as_double(b));                       \
        } else {                                                                 \
            object r = apply_binary(name, a, b);                                 \
            holds = condition(r);                                                \
            release_object(r);                                                   \
        }                                                                        \
        if (holds) NEXT(WORDS(name##_IFW));                                      \
        JUMP(pc[3]);                                                             \
    }

// t <- expression, t being the last operand word.
#define RESULT(name, expression)                     \
    op_##name : store(pc[WORDS(name) - 1], expression); \
    NEXT(WORDS(name));
// A step without a result.
#define EFFECT(name, statement) \
    op_##name : statement;      \
    NEXT(WORDS(name));

    DISPATCH();

break_pending:  // at the top of a loop
    ServiceBreak();
    CONTINUE_AT(pc);
bad_opcode:
    ReportFailure(msg::RuntimeBadOpcode, int(*pc), static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pc)));

// SPACE_USED, NOPWHILE and NOP1 pass the hand-over but the compiler never
// emits them; the rejected forms never pass it.
op_SPACE_USED:
op_NOPWHILE:
op_NOP1:
op_SC2_NULL:
op_ASSIGN_SUBS2:
op_END_PARAM_CHECK:
    goto bad_opcode;

    // ---- arithmetic, logic, bitwise ----
    ARITHMETIC(PLUS, integer_plus, +, true, false)
    ARITHMETIC(MINUS, integer_minus, -, true, false)
    ARITHMETIC(MULTIPLY, integer_multiply, *, true, false)
    ARITHMETIC(DIVIDE, integer_divide, /, as_double(b) != 0.0, b != 0 && a % b != 0)
    ATOMS_FORMS(PLUS, +, true)
    ATOMS_FORMS(MINUS, -, true)
    ATOMS_FORMS(MULTIPLY, *, true)
    ATOMS_FORMS(DIVIDE, /, atom_value(b) != 0.0)
    BINARY(REMAINDER, integer_remainder)
    BINARY(POWER, integer_power)
    BINARY(FLOOR_DIV, integer_floor_div)
    BINARY(AND_BITS, integer_and_bits)
    BINARY(OR_BITS, integer_or_bits)
    BINARY(XOR_BITS, integer_xor_bits)
    VORLAN_COMPARISONS(COMPARISON)
    VORLAN_COMPARISONS(COMPARISON_FORMS)
    BINARY(AND, integer_and)
    BINARY(OR, integer_or)
    BINARY(XOR, integer_xor)
    INTEGER_CHECKED(PLUS_IC, PLUS, integer_plus)
    INTEGER_CHECKED(MINUS_IC, MINUS, integer_minus)
    INTEGER_CHECKED(MULTIPLY_IC, MULTIPLY, integer_multiply)
    INTEGER_CHECKED(REMAINDER_IC, REMAINDER, integer_remainder)
    INTEGER_CHECKED(FLOOR_DIV_IC, FLOOR_DIV, integer_floor_div)
    INDEX_READ(PLUS_READ, PLUS, +)
    INDEX_READ(MINUS_READ, MINUS, -)

    UNARY(NOT, integer_not)
    UNARY(UMINUS, integer_uminus)
    UNARY(NOT_BITS, integer_not_bits)
op_SQRT: {
    // The square root of a positive finite atom cannot fail, and goes into
    // the target's own block like the results of + - * and /.
    object a = A;
    if (is_atom_block(a)) {
        const double x = atom_value(a);
        if (x > 0.0 && x <= std::numeric_limits<double>::max()) {
            store_double(pc[2], std::sqrt(x));
            NEXT(WORDS(SQRT));
        }
    }
    store(pc[2], is_integer(a) ? OperationTable[SQRT].integer(a, 0) : general_unary(SQRT, a));
    NEXT(WORDS(SQRT));
}
    UNARY(SIN, OperationTable[SIN].integer)
    UNARY(COS, OperationTable[COS].integer)
    UNARY(TAN, OperationTable[TAN].integer)
    UNARY(ARCTAN, OperationTable[ARCTAN].integer)
    UNARY(LOG, OperationTable[LOG].integer)
    UNARY(FLOOR, OperationTable[FLOOR].integer)

    // a + 1, a / 2, floor(a / 2): the second operand is the constant and is
    // not read (the compiler writes 0 there).
op_PLUS1: {
    object a = A;
    store_sparing(pc[3], is_integer(a) ? integer_plus(a, 1) : apply_binary(PLUS, a, 1));
    NEXT(WORDS(PLUS1));
}
op_DIV2: {
    object a = A;
    store(pc[3], is_integer(a) ? integer_div2(a) : apply_unary(DIV2, a));
    NEXT(WORDS(DIV2));
}
op_FLOOR_DIV2: {
    object a = A;
    store(pc[3], is_integer(a) ? integer_floor_div2(a) : apply_unary(FLOOR_DIV2, a));
    NEXT(WORDS(FLOOR_DIV2));
}

op_RAND: {
    object a = A;
    if (is_integer(a)) {
        if (a < 1) ReportFailure(msg::RandBelowOne);
        store(pc[2], object(next_random() % std::uint32_t(a)) + 1);
    } else {
        store(pc[2], rand(a));
    }
    NEXT(WORDS(RAND));
}

    // ---- forms whose target is declared integer ----
    // Their operands are integers whenever type checking holds; anything
    // else takes the general path and the result is checked instead.
op_PLUS_I: {
    object a = A, b = B;
    store_integer_result(pc[3], is_integer(a) && is_integer(b) ? integer_plus(a, b) : apply_binary(PLUS, a, b));
    NEXT(WORDS(PLUS_I));
}
op_MINUS_I: {
    object a = A, b = B;
    store_integer_result(pc[3], is_integer(a) && is_integer(b) ? integer_minus(a, b) : apply_binary(MINUS, a, b));
    NEXT(WORDS(MINUS_I));
}
op_PLUS1_I: {
    object a = A;
    store_integer_result(pc[3], is_integer(a) ? integer_plus(a, 1) : apply_binary(PLUS, a, 1));
    NEXT(WORDS(PLUS1_I));
}
    static_assert(SameLength({ASSIGN, ASSIGN_I}));
op_ASSIGN_I:
op_ASSIGN: {
    object a = A;
    object t = value_of(pc[2]);
    if (is_atom_block(a) && is_atom_block(t) && atom_at(t)->ref_count == 1) {
        // An atom goes into the target's own block rather than being shared,
        // so that arithmetic on either variable can keep reusing its block.
        atom_at(t)->value = atom_at(a)->value;
        NEXT_AFTER_ATOM(WORDS(ASSIGN));
    }
    add_reference(a);
    store(pc[2], a);
    NEXT(WORDS(ASSIGN));
}
op_RHS_SUBS_I: {
    object s = subscripted(A, msg::SubscriptAtomReading);
    object e = subscript(s, B);
    if (!is_integer(e)) [[unlikely]] {
        if (is_atom_block(e)) e = normalize_atom(e);
        if (!is_integer(e)) {
            add_reference(e);
            integer_target_failure(pc[3], e);
        }
    }
    store(pc[3], e);
    NEXT(WORDS(RHS_SUBS_I));
}

    // ---- comparisons of whole objects ----
    RESULT(COMPARE, compare(A, B))
    RESULT(EQUAL, equal(A, B))

    // ---- sequences ----
    // The growing operations store into the target themselves, so that
    // s = append(s, x) can reuse s's block.
    EFFECT(CONCAT, concatenate(&C, A, B))
    EFFECT(APPEND, append(&C, subscripted(A, msg::AppendNotSequence), B))
    EFFECT(PREPEND, prepend(&C, subscripted(A, msg::PrependNotSequence), B))
    RESULT(REPEAT, repeat(A, B))
    RESULT(FIND, find(A, B))
    RESULT(MATCH, match(A, B))
    RESULT(LENGTH, length(A))
    RESULT(PLENGTH, length(*pointed_slot(pc[1])))
op_RIGHT_BRACE: {
    // RIGHT_BRACE n, e_n ... e_1, t: the operands hold the elements last first.
    std::int32_t n = std::int32_t(pc[1]);
    SequenceBlock* s = new_sequence(n);
    object* e = elements(s);
    for (std::int32_t k = 0; k < n; ++k) {
        object v = value_of(pc[2 + k]);
        add_reference(v);
        e[n - k] = v;
    }
    store(pc[2 + n], make_sequence(s));
    NEXT(CountedInstructionLength(n));
}
op_RIGHT_BRACE_2: {
    SequenceBlock* s = new_sequence(2);
    object a = A, b = B;
    add_reference(a);
    add_reference(b);
    elements(s)[1] = b;
    elements(s)[2] = a;
    store(pc[3], make_sequence(s));
    NEXT(WORDS(RIGHT_BRACE_2));
}
op_CONCAT_N:
    concatenate_operands(pc);
    NEXT(CountedInstructionLength(std::int32_t(pc[1])));

    // ---- subscripts and slices ----
    // A subscript read takes its form the first time it runs: the two reads
    // of x[i][j] into one temporary become one step.
    static_assert(SameLength({RHS_SUBS, RHS_SUBS_CHECK}));
op_RHS_SUBS:
op_RHS_SUBS_CHECK:
    *pc = reads_nested(pc) ? RHS_SUBS_NESTED : RHS_SUBS_READ;
    CONTINUE_AT(pc);
op_RHS_SUBS_READ:
    read_subscript(&C, subscripted(A, msg::SubscriptAtomReading), B);
    NEXT(WORDS(RHS_SUBS));
op_RHS_SUBS_NESTED:
    if (const object* element = nested_element(pc)) {
        const object e = *element, t = C;
        if (is_atom_block(e) && is_atom_block(t) && atom_at(t)->ref_count == 1) [[likely]]
            atom_at(t)->value = atom_at(e)->value;
        else
            store_nested_element(pc[3], e);
        NEXT(2 * WORDS(RHS_SUBS));
    }
    goto op_RHS_SUBS_READ;
    static_assert(SameLength({ASSIGN_SUBS, ASSIGN_SUBS_I, ASSIGN_SUBS_CHECK}));
op_ASSIGN_SUBS:
op_ASSIGN_SUBS_I:
op_ASSIGN_SUBS_CHECK:
    subscripted(A, msg::SubscriptAtomAssigning);
    assign_subscript(&A, B, C);
    NEXT(WORDS(ASSIGN_SUBS));
op_RHS_SLICE:
    read_slice(&value_of(pc[4]), A, B, C);
    NEXT(WORDS(RHS_SLICE));
op_ASSIGN_SLICE:
    assign_slice(&A, B, C, value_of(pc[4]));
    NEXT(WORDS(ASSIGN_SLICE));

    // ---- nested targets: x[i][j]... = v through element-slot addresses ----
    // LHS_SUBS1 takes its form the first time it runs: x[i][j] op= e of
    // atoms becomes one step, which runs the instructions as they are
    // whenever its values are of another kind.
op_LHS_SUBS1:
    *pc = nested_target_form(pc);
    CONTINUE_AT(pc);
op_LHS_SUBS1_PLAIN:
    store_sparing(pc[3], slot_reference(unshared_element_slot_inline(&A, B)));
    NEXT(WORDS(LHS_SUBS1));
#define NESTED_OPERAND_FORM(form, kind)                                                     \
    op_##form : {                                                                           \
        const NestedRun run = operate_on_row_element<kind>(pc);                             \
        if (run == NestedRun::Done)                                                         \
            NEXT(nested_fetch(pc, kind) - pc + OP_ASSIGN_SUBS_STORE + WORDS(PASSIGN_SUBS)); \
        if (run == NestedRun::OtherOperands) *pc = LHS_SUBS1_PLAIN;                         \
        goto op_LHS_SUBS1_PLAIN;                                                            \
    }
    NESTED_OPERAND_FORM(LHS_SUBS1_OP_ATOMS, NestedOperand::Given)
    NESTED_OPERAND_FORM(LHS_SUBS1_OP2_ATOMS, NestedOperand::Computed)
    NESTED_OPERAND_FORM(LHS_SUBS1_READ_OP2_ATOMS, NestedOperand::ReadComputed)
#undef NESTED_OPERAND_FORM
op_LHS_SUBS:
    // Usually the target is the pointer temporary itself.
    store(pc[3], slot_reference(unshared_element_slot(pointed_slot(pc[1]), B)));
    NEXT(WORDS(LHS_SUBS));
op_LHS_SUBS1_COPY: {
    object x = A;
    add_reference(x);
    store(pc[4], x);
    store(pc[3], slot_reference(unshared_element_slot(&value_of(pc[4]), B)));
    NEXT(WORDS(LHS_SUBS1_COPY));
}
op_PASSIGN_SUBS: {
    object* slot = pointed_slot(pc[1]);
    value_of(pc[1]) = 0;
    subscripted(*slot, msg::SubscriptAtomAssigning);
    assign_subscript(slot, B, C);
    NEXT(WORDS(PASSIGN_SUBS));
}
op_PASSIGN_SLICE: {
    object* slot = pointed_slot(pc[1]);
    value_of(pc[1]) = 0;
    assign_slice(slot, B, C, value_of(pc[4]));
    NEXT(WORDS(PASSIGN_SLICE));
}

    // ---- operator assignment: fetch, one operation, store ----
    // The fetch copies its first operand into the store's first operand
    // (executor/opcodes.h gives the distances).
    // With an atom element and an atom e, the fetch becomes its _ATOMS
    // form, which also runs the operation and the store when they fit it.
op_ASSIGN_OP_SUBS:
    fetch_element(pc[3], subscripted(A, msg::SubscriptAtomReading), B);
    pc[OP_ASSIGN_SUBS_STORE + 1] = pc[1];
    if (is_atom_block(C) && fetch_operation_fits(pc, false) && is_atom_block(value_of(pc[WORDS(ASSIGN_OP_SUBS) + 2])))
        *pc = ASSIGN_OP_SUBS_ATOMS;
    NEXT(WORDS(ASSIGN_OP_SUBS));
op_PASSIGN_OP_SUBS:
    fetch_element(pc[3], subscripted(*pointed_slot(pc[1]), msg::SubscriptAtomReading), B);
    pc[OP_ASSIGN_SUBS_STORE + 1] = pc[1];
    if (is_atom_block(C) && fetch_operation_fits(pc, true) && is_atom_block(value_of(pc[WORDS(PASSIGN_OP_SUBS) + 2])))
        *pc = PASSIGN_OP_SUBS_ATOMS;
    NEXT(WORDS(PASSIGN_OP_SUBS));
op_ASSIGN_OP_SUBS_ATOMS:
    if (operate_on_element(pc, &A)) NEXT(OP_ASSIGN_SUBS_STORE + WORDS(ASSIGN_SUBS));
    *pc = ASSIGN_OP_SUBS;
    goto op_ASSIGN_OP_SUBS;
op_PASSIGN_OP_SUBS_ATOMS:
    // The pointer temporary ends at 0, as the store leaves it.
    if (operate_on_element(pc, pointed_slot(pc[1]))) {
        value_of(pc[1]) = 0;
        NEXT(OP_ASSIGN_SUBS_STORE + WORDS(PASSIGN_SUBS));
    }
    *pc = PASSIGN_OP_SUBS;
    goto op_PASSIGN_OP_SUBS;
op_ASSIGN_OP_SLICE:
    read_slice(&value_of(pc[4]), A, B, C);
    pc[OP_ASSIGN_SLICE_STORE + 1] = pc[1];
    NEXT(WORDS(ASSIGN_OP_SLICE));
op_PASSIGN_OP_SLICE:
    read_slice(&value_of(pc[4]), *pointed_slot(pc[1]), B, C);
    pc[OP_ASSIGN_SLICE_STORE + 1] = pc[1];
    NEXT(WORDS(PASSIGN_OP_SLICE));

    // ---- conditions and jumps ----
op_IF:
op_WHILE: {
    object a = A;
    if (a > 0 || (a != 0 && condition(a))) NEXT(WORDS(IF));  // positive integers first
    JUMP(pc[2]);
}
op_NOT_IFW:
    if (condition(A)) JUMP(pc[2]);
    NEXT(WORDS(NOT_IFW));
op_ENDWHILE:
    LOOP_BACK(pc[1]);
op_ELSE:
op_EXIT:
    JUMP(pc[1]);

    VORLAN_COMPARISONS(COMPARE_IFW)

    // ---- short-circuit and / or ----
op_SC1_AND:
    if (!condition(A)) {
        store(pc[2], 0);
        JUMP(pc[3]);
    }
    NEXT(WORDS(SC1_AND));
op_SC1_OR:
    if (condition(A)) {
        store(pc[2], 1);
        JUMP(pc[3]);
    }
    NEXT(WORDS(SC1_OR));
op_SC1_AND_IF:
    if (!condition(A)) JUMP(pc[3]);
    NEXT(WORDS(SC1_AND_IF));
op_SC1_OR_IF:
    if (condition(A)) JUMP(pc[3]);
    NEXT(WORDS(SC1_OR_IF));
    static_assert(SameLength({SC2_AND, SC2_OR}));
op_SC2_AND:
op_SC2_OR:
    store(pc[2], condition(A));
    NEXT(WORDS(SC2_AND));

    // ---- for-loops ----
    static_assert(SameLength({FOR, FOR_I}));
op_FOR:
op_FOR_I: {
    // FOR inc limit init sub var exit; the loop's ENDFOR ends at exit.
    object inc = A, limit = B, init = C;
    RoutineRecord* sub = routine_record(pc[4]);
    ILWord* exit = jump_target(pc[6]);
    add_reference(init);
    store(pc[5], init);
    int choice;
    std::int64_t last = std::int64_t(limit) + inc;  // the first value past the limit
    if (is_integer(init) && is_integer(limit) && is_integer(inc) && last >= INTEGER_MIN && last <= INTEGER_MAX) {
        if (inc >= 0) {
            if (limit < init) JUMP(pc[6]);
            choice = inc == 1 ? ENDFOR_INT_UP1 : ENDFOR_INT_UP;
        } else {
            if (limit > init) JUMP(pc[6]);
            choice = inc == -1 ? ENDFOR_INT_DOWN1 : ENDFOR_INT_DOWN;
        }
    } else {
        if (is_sequence(init)) ReportFailure(msg::ForVariableNotAtom);
        if (is_sequence(limit)) ReportFailure(msg::ForLimitNotAtom);
        if (is_sequence(inc)) ReportFailure(msg::ForIncrementNotAtom);
        bool up = counts_up(inc);
        int order = compare(init, limit);
        if (up ? order > 0 : order < 0) JUMP(pc[6]);
        choice = up ? ENDFOR_UP : ENDFOR_DOWN;
    }
    // Another activation of the same code may need another variant, so the
    // cheap one is written only while this is the routine's only activation.
    if (exit[-ENDFOR_WORDS] != choice) exit[-ENDFOR_WORDS] = sub->active_calls == 1 ? choice : ENDFOR_GENERAL;
    NEXT(WORDS(FOR));
}

    // ENDFOR top limit var inc on integers: n = var + step, and the loop is
    // left when n is past the limit. FOR chose these forms for integers with
    // limit + inc in range, so n cannot overflow. The increment needs no
    // test: it is a literal, a temporary holding the value FOR tested, or
    // the variable of an enclosing loop, none of which the body can change.
#define ENDFOR_INT(name, step, past)                                      \
    op_##name : {                                                         \
        object v = C, inc = step;                                         \
        if (!is_integer(v)) goto op_ENDFOR_GENERAL;                       \
        object n = v + inc;                                               \
        if (n past B) NEXT(ENDFOR_WORDS);                                 \
        C = n;                                                            \
        LOOP_BACK(pc[1]);                                                 \
    }
    ENDFOR_INT(ENDFOR_INT_UP1, 1, >)
    ENDFOR_INT(ENDFOR_INT_UP, value_of(pc[4]), >)
    ENDFOR_INT(ENDFOR_INT_DOWN1, -1, <)
    ENDFOR_INT(ENDFOR_INT_DOWN, value_of(pc[4]), <)
    // ENDFOR_GENERAL, and an integer form whose variable is not an integer,
    // take the direction from the sign of the increment. All ENDFOR forms
    // have ENDFOR_WORDS words.
op_ENDFOR_GENERAL:
op_ENDFOR_UP:
op_ENDFOR_DOWN: {
    object inc = value_of(pc[4]);
    bool up = *pc == ENDFOR_UP || (*pc != ENDFOR_DOWN && counts_up(inc));
    object n = atom_op(PLUS, C, inc);
    int order = compare(n, B);
    if (up ? order > 0 : order < 0) {
        release_object(n);
        NEXT(ENDFOR_WORDS);
    }
    store(pc[3], n);
    LOOP_BACK(pc[1]);
}

    // ---- calls and returns ----
op_PROC:
    CONTINUE_AT(call_proc_instruction(pc));
op_PROC_1:
    CONTINUE_AT(call_proc_instruction<1>(pc));
op_PROC_2:
    CONTINUE_AT(call_proc_instruction<2>(pc));
op_PROC_3:
    CONTINUE_AT(call_proc_instruction<3>(pc));
op_PROC_1_SELF:
    CONTINUE_AT((call_proc_instruction<1, true>(pc)));
op_PROC_2_SELF:
    CONTINUE_AT((call_proc_instruction<2, true>(pc)));
op_PROC_3_SELF:
    CONTINUE_AT((call_proc_instruction<3, true>(pc)));
op_CALL_PROC:
    CONTINUE_AT(call_by_routine_id(pc, false));
op_CALL_FUNC:
    CONTINUE_AT(call_by_routine_id(pc, true));
op_RETURNP:
    CONTINUE_AT(return_from_procedure(pc));
// RETURNF and its forms: the result into the call's target.
#define RETURN_FUNCTION(name, integers, moves)                              \
    op_##name : {                                                           \
        object result;                                                      \
        ILWord* next = return_from_function<integers, moves>(pc, result);   \
        store_sparing(next[-1], result);                                    \
        CONTINUE_AT(next);                                                  \
    }
    RETURN_FUNCTION(RETURNF, 0, false)
    RETURN_FUNCTION(RETURNF_MOVE, 0, true)
    RETURN_FUNCTION(RETURNF_1, 1, true)
    RETURN_FUNCTION(RETURNF_2, 2, true)
    RETURN_FUNCTION(RETURNF_3, 3, true)
#undef RETURN_FUNCTION
op_BADRETURNF:
    ReportFailure(msg::NoReturnValue);
op_RETURNT:
    EndRun(0);
op_TYPE_CHECK:
    check_type_result(pc);
    NEXT(WORDS(TYPE_CHECK));
op_ROUTINE_ID:
    routine_id_instruction(pc);
    NEXT(WORDS(ROUTINE_ID));
op_CALL_BACK_RETURN:
    CurrentInstruction = calling_instruction;
    return;

    // ---- initialization and type checks ----
op_PRIVATE_INIT_CHECK:
    if (A == NO_VALUE) ReportFailure(msg::NotAssigned, symbol_of(pc[1])->name);
    NEXT(WORDS(PRIVATE_INIT_CHECK));
op_GLOBAL_INIT_CHECK:
    if (A == NO_VALUE) ReportFailure(msg::NotAssigned, symbol_of(pc[1])->name);
    *pc = NOP2;  // a global once assigned stays assigned
    NEXT(WORDS(GLOBAL_INIT_CHECK));
op_NOP2:
    NEXT(WORDS(NOP2));
op_INTEGER_CHECK: {
    object v = A;
    if (!is_integer(v)) {
        object n = is_atom_block(v) ? normalize_atom(v) : v;
        if (!is_integer(n)) TypeCheckFailed(symbol_of(pc[1]), false);
        store(pc[1], n);
    }
    NEXT(WORDS(INTEGER_CHECK));
}
op_ATOM_CHECK:
    if (is_sequence(A)) TypeCheckFailed(symbol_of(pc[1]), false);
    NEXT(WORDS(ATOM_CHECK));
op_SEQUENCE_CHECK:
    if (!is_sequence(A)) TypeCheckFailed(symbol_of(pc[1]), false);
    NEXT(WORDS(SEQUENCE_CHECK));
    RESULT(IS_AN_OBJECT, 1)
    RESULT(IS_AN_ATOM, is_atom(A))
    RESULT(IS_A_SEQUENCE, is_sequence(A))
    RESULT(IS_AN_INTEGER, is_integer(A) || (is_atom_block(A) && is_integer(normalize_atom(A))))

    // ---- source lines: profiling counts and tracing ----
op_STARTLINE: {
    // Only traced or profiled code has this instruction: there the interrupt
    // key ends the run before the next statement rather than at the loop's
    // backward jump, so no further line runs or is traced.
    if (interrupt_pending()) ServiceBreak();
    const LineRun& run = *reinterpret_cast<const LineRun*>(pc[1]);
    const LineEntry& line = run.line;
    if ((line.options & LINE_COUNT) && CountProfilingOn) count_line_execution(line);
    if (line.options & LINE_TRACE) {
        const std::int32_t k = run.first;
        CurrentTracedLine = k;
        TracedLineRing[TracedLineNext] = k;
        TracedLineNext = (TracedLineNext + 1) % TRACED_LINE_RING_SIZE;
        AnyLineTraced = true;
        Services.trace_line(k);
    }
    NEXT(WORDS(STARTLINE));
}

    // ---- services of the run-time library ----
    EFFECT(PRINT, rt_print(A, B))
    EFFECT(QPRINT, rt_qprint(A, B))
    EFFECT(PUTS, rt_puts(A, B))
    RESULT(GETS, rt_gets(A))
    RESULT(GETC, rt_getc(A))
    RESULT(OPEN, rt_open(A, B))
    EFFECT(CLOSE, rt_close(A))
    EFFECT(PRINTF, rt_printf(A, B, C))
    RESULT(SPRINTF, rt_sprintf(A, B))
    EFFECT(CLEAR_SCREEN, rt_clear_screen())
op_POSITION:
    if (is_sequence(A)) ReportFailure(msg::PositionLine);
    if (is_sequence(B)) ReportFailure(msg::PositionColumn);
    rt_position(A, B);
    NEXT(WORDS(POSITION));
    RESULT(GET_KEY, rt_get_key())
    RESULT(DATE, Services.date())
    RESULT(TIME, Services.time())
    RESULT(GETENV, Services.getenv(A))
    RESULT(COMMAND_LINE, Services.command_line())
    EFFECT(SYSTEM, Services.system(A, B))
    RESULT(SYSTEM_EXEC, Services.system_exec(A, B))
    RESULT(PLATFORM, PlatformSettings.platform_code)
    RESULT(MACHINE_FUNC, Services.machine_func(A, B))
    EFFECT(MACHINE_PROC, Services.machine_proc(A, B))
    EFFECT(MEM_COPY, Services.mem_copy(A, B, C))
    EFFECT(MEM_SET, Services.mem_set(A, B, C))
    EFFECT(C_PROC, Services.c_proc(A, B))
    RESULT(C_FUNC, Services.c_func(A, B))
    EFFECT(TRACE, Services.trace(A))
    EFFECT(PROFILE, Services.profile(A))
    EFFECT(DISPLAY_VAR, Services.display_var(symbol_of(pc[1])))
    EFFECT(ERASE_PRIVATE_NAMES, Services.erase_private_names(record(pc[1])))
    EFFECT(ERASE_SYMBOL, Services.erase_symbol(symbol_of(pc[1])))
    EFFECT(UPDATE_GLOBALS, Services.update_globals())
op_PIXEL:
    NotSupported("pixel()");
op_GET_PIXEL:
    NotSupported("get_pixel()");

    // ---- raw memory ----
    RESULT(PEEK, peek(A, PeekKind::Byte))
    RESULT(PEEK4S, peek(A, PeekKind::SignedWord))
    RESULT(PEEK4U, peek(A, PeekKind::UnsignedWord))
    EFFECT(POKE, poke(A, B))
    EFFECT(POKE4, poke4(A, B))
    EFFECT(CALL, call_machine_code(A))

op_ABORT: {
    object a = A;
    if (is_sequence(a)) ReportFailure(msg::AbortNotAtom);
    EndRunQuietly(get_machine_integer("abort", a));
}

#undef DISPATCH
#undef NEXT
#undef JUMP
#undef A
#undef B
#undef C
#undef BINARY
#undef ARITHMETIC
#undef NEXT_AFTER_ATOM
#undef ATOMS_FORMS
#undef ATOMS_FORM
#undef COMPARISON
#undef COMPARE_ATOMS
#undef COMPARISON_FORMS
#undef COMPARISON_FORM
#undef VORLAN_COMPARISONS
#undef UNARY
#undef INTEGER_CHECKED
#undef INDEX_READ
#undef COMPARE_IFW
#undef RESULT
#undef EFFECT
#undef ENDFOR_INT
#undef WORDS
}

RoutineRecord* routine_containing(const ILWord* instruction) {
    for (RoutineRecord& r : Symbols.routine_records())
        if (r.code && instruction >= r.code && instruction < r.code + r.code[-1]) return &r;
    return nullptr;
}

#ifdef VORLAN_STEP_BUDGET
std::int64_t StepBudget = 0;
#endif

void reset_executor() {
    CurrentInstruction = nullptr;
    ExecutingFlag = false;
    CountProfilingOn = true;
    TracedLineNext = 0;
    AnyLineTraced = false;
    CurrentTracedLine = 0;
    SpareAtom = SecondSpareAtom = 0;
    RoutineIds.count = 0;
    ExecutorCallStack = CallStack{};
    forget_frames();
}
