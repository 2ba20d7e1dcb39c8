// Atom runs: a straight-line stretch of floating-point arithmetic run as one
// step.
//
// A run is a maximal sequence of instructions starting at a + - * / whose
// operands were atoms when it was first met, made of PLUS, MINUS, MULTIPLY,
// DIVIDE, UMINUS, SQRT, PLUS1, ASSIGN, ATOM_CHECK and the six comparisons
// (and the forms the executor writes over them, read as their opcodes),
// possibly ended by an IF, WHILE or SC1_AND_IF testing the last comparison's
// target. The first instruction's opcode becomes ATOM_RUN; its handler finds
// the run's record through a table keyed by the instruction's address (the
// operand words of executed code are never rewritten), loads the inputs
// once, computes every result in double registers, writes each target's
// final value once and takes the branch itself. The other instructions stay
// in the code as they were, for jumps into the middle and for the fallback.
//
// Why the results are those of the instructions run one by one:
// - Every input is a symbol read before the run writes it; its kind
//   (AtomBlock or integer) is recorded when the run is built and tested on
//   every run. An integer is read as its exact double, as the arithmetic
//   handlers' atom path reads it.
// - An operation both of whose operands are integers has an integer result
//   (exact, possibly out of range) of its own: the run ends before it. Every
//   other operation gives an AtomBlock one by one, and a double here, computed
//   by the same double operation in the same order. Each step stores its
//   result into a register before the next step's switch reads it, so no
//   a * b + c is contracted into a fused multiply-add (the builds name no
//   -march with one either). Comparisons use the real_less etc. of
//   objects/arithmetic.h, so NaNs compare as they do one by one.
// - The guards (kinds, a divisor other than 0.0, a square root's operand
//   positive and finite, as op_SQRT's own fast path) are all tested before
//   anything is written. A failed guard writes nothing: the executor runs
//   the original first instruction's handler at the same pc, and from there
//   the instructions one by one, which report any failure at their own line.
//   That handler writes no form over the instruction while it holds ATOM_RUN.
// - A symbol an ATOM_CHECK tests was read or written by the run, so it holds
//   an atom there and the check cannot fail.
// - Each target's final value is written at the end: a double through
//   store_double (in place when the target alone holds its block, else a
//   block of its own, so a variable sharing the target's block keeps its
//   value), a comparison's 0 or 1 through store_sparing and an integer copied
//   by ASSIGN through store, as their handlers do. Inputs were read before,
//   so t = t * t + t is safe. A temporary that every way out of the run
//   writes before reading it gets no store: nothing reads that value (a
//   temporary is read only as an operand of its own routine's code, and the
//   code after the run is followed to be sure, executor/atom_runs.cpp).
// - Operand words are value-word addresses fixed per routine (recursion saves
//   and restores frame words in place), so the record holds them directly.
//
// A run whose guards fail on most of its executions gives its first
// instruction its opcode back. A site where no run could be built (an operand
// an integer where the next time it is an atom, say) is tried again after it
// has been met 16, then 32, 64 ... up to 4096 times more, so that a site
// whose kinds settle later still gets its run, and one that never fits costs
// a table look-up when it is met and a build now and then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "executor/program.h"

inline constexpr int ATOM_RUN_INPUTS = 16;
inline constexpr int ATOM_RUN_TARGETS = 16;
inline constexpr int ATOM_RUN_OPERATIONS = 32;
inline constexpr int ATOM_RUN_REGISTERS = ATOM_RUN_INPUTS + ATOM_RUN_OPERATIONS;
// Loads, operations, stores and the end.
inline constexpr int ATOM_RUN_STEPS = ATOM_RUN_INPUTS + ATOM_RUN_OPERATIONS + ATOM_RUN_TARGETS + 1;

// The steps of a run's code, one row each: the executor's handler of a run
// has one label per row (executor/executor.cpp), reached through a table of
// their addresses, so that each step costs one indexed jump.
//   LOAD_ATOM      r[dst] <- the double of the AtomBlock in input word a, or
//                  the guard fails
//   LOAD_INTEGER   r[dst] <- the integer in input word a, or the guard fails
//   ADD .. GREATER r[dst] <- r[a] op r[b]; a comparison gives 0.0 or 1.0
//   DIV            fails its guard on a divisor of 0.0
//   NEG, ADD1      r[dst] <- -r[a], r[a] + 1
//   SQRT           r[dst] <- the square root of r[a], which must be
//                  positive and finite
//   STORE_DOUBLE   target word b <- r[a] through store_double
//   STORE_TRUTH    target word b <- the 0 or 1 in r[a] through store_sparing
//   STORE_INTEGER  target word b <- the integer in r[a] through store
//   END            continue at next when r[dst] (the condition) is not 0,
//                  else at otherwise
#define VORLAN_ATOM_STEP_TABLE(STEP)                                                   \
    STEP(LOAD_ATOM) STEP(LOAD_INTEGER) STEP(ADD) STEP(SUB) STEP(MUL) STEP(DIV) STEP(NEG) \
    STEP(SQRT) STEP(ADD1) STEP(LESS) STEP(GREATEREQ) STEP(EQUALS) STEP(NOTEQ)            \
    STEP(LESSEQ) STEP(GREATER) STEP(STORE_DOUBLE) STEP(STORE_TRUTH) STEP(STORE_INTEGER) STEP(END)

enum AtomStepOp : std::uint8_t {
#define VORLAN_ATOM_STEP_ENUM(name) STEP_##name,
    VORLAN_ATOM_STEP_TABLE(VORLAN_ATOM_STEP_ENUM)
#undef VORLAN_ATOM_STEP_ENUM
};

// One step, threaded: the address of its label in the executor loop, so that
// going on to the next step is one add and one indirect jump.
struct AtomStep {
    const void* label;
    const double* a;  // operand registers
    const double* b;
    double* dst;      // result register (END: the condition's)
    object* word;     // a load's input word, a store's target word
};

// The labels of the steps by AtomStepOp, set by the executor loop where it
// starts (before any run is built).
extern const void* const* AtomStepLabels;

struct AtomRun {
    // The registers, in the record: a run calls nothing, so no other run
    // starts while it runs, and a literal's register is set once when the
    // run is built.
    double registers[ATOM_RUN_REGISTERS];
    // Loads, then operations, then stores, then END: every guard comes
    // before the first store.
    AtomStep code[ATOM_RUN_STEPS];
    ILWord* next;       // where to go on when the condition holds
    ILWord* otherwise;  // where the branch jumps when it does not; with no
                        // branch, next again
    ILWord original;    // the first instruction's opcode
    // Executions and failed guards since the window was last halved.
    std::uint32_t executions, failures;
};

// The table of sites: open addressing on the instruction's address, a null
// run for a site tried without a run.
struct AtomRunSlot {
    const ILWord* pc;
    AtomRun* run;
    std::uint32_t until_retry;  // meetings left before the next try
    std::uint32_t retries;      // tries that found no run
};
extern AtomRunSlot* AtomRunSlots;
extern std::size_t AtomRunMask;

// Code words are 8-byte aligned and lie one after another, so the address
// over 8 spreads them across the slots without a multiplication.
inline std::size_t atom_run_slot(const ILWord* pc) { return (std::uintptr_t(pc) >> 3) & AtomRunMask; }

// The run of an instruction that holds ATOM_RUN (always in the table): in
// line when it is in its own slot, as it nearly always is.
AtomRun& find_atom_run_probing(const ILWord* pc);
inline AtomRun& find_atom_run(const ILWord* pc) {
    const AtomRunSlot& slot = AtomRunSlots[atom_run_slot(pc)];
    if (slot.pc == pc) [[likely]] return *slot.run;
    return find_atom_run_probing(pc);
}

// Called by + - * / at pc (holding its own opcode) on atom operands: builds
// the run starting there when the site is due for a try and a run of at
// least two operations fits; true when the instruction may now hold ATOM_RUN.
bool start_atom_run(ILWord* pc);

// A failed guard of run at pc: true when the run is given up, its first
// instruction to get its opcode back; the record is then freed.
bool atom_run_failed(AtomRun& run, const ILWord* pc);

// The opcode an instruction holding ATOM_RUN had.
ILWord atom_run_original(const ILWord* pc);

// Empties the table (a new program, or code handed over again).
void forget_atom_runs();
