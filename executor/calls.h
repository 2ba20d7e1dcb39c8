// Routine calls and returns, as the executor loop performs them. Each entry
// takes the address of the call or return instruction and gives the address
// to continue at.
//
// Parameters, privates and temporaries have one value word each, a routine's
// words side by side in its frame (executor/frames.cpp), which the executed
// IL addresses directly. A routine entered while already active first saves
// them on the call stack and restores them when it returns (all but the
// temporaries that no call leaves anything in, and at a call of itself that
// no temporary is needed after, all but the privates); a routine that is not
// yet active pushes only the count of saved words (0) and the return
// address.
//
// Entering and leaving are inline here: they are the executor's hottest
// paths after the arithmetic, and the loop is their only caller besides the
// calls by routine id.
#pragma once

#include <string>

#include "executor/executor.h"
#include "executor/il.h"
#include "objects/sequence_ops.h"

// CALL_PROC id args / CALL_FUNC id args t
ILWord* call_by_routine_id(ILWord* pc, bool function);
// TYPE_CHECK, right after the PROC of a type: fails when the type said no.
void check_type_result(const ILWord* pc);
// ROUTINE_ID current-routine limit name file target
void routine_id_instruction(const ILWord* pc);

// The id of the routine `name` as seen from routine `current` of file `file`,
// among symbols 1..limit, or -1.
std::int32_t routine_id(const SymbolRecord* current, std::int32_t limit, object name, std::int32_t file);
// The symbol `name` stands for as seen from routine `current` of file `file`,
// among symbols 1..limit: a private of the routine, then a local or global of
// the file, then the only global of that name; "ns:name" picks a global of
// the namespace's file. Null when nothing or several globals match.
SymbolRecord* look_up_name(const SymbolRecord* current, std::int32_t limit, const std::string& name,
                           std::int32_t file);

// ---- entering and leaving --------------------------------------------------

// Enters routine r with argument(i) as the value of parameter i and gives the
// instruction to continue at. Nothing is checked here, so callers make every
// check before calling. Parameters is r's parameter count when the caller
// knows it when compiling (the PROC forms), else -1. PrivatesOnly is set by
// a call of r from r's own code after which no temporary of r is read before
// it is written (the _SELF forms): the activation it suspends then needs
// only its privates back.
//
// The arguments are copied with one test for them all: an argument is an
// integer when adding 2^30 leaves the top bit clear, so OR-ing the sums gives
// a top bit clear when every one is. Then no argument needs a reference, and
// the INTEGER_CHECKs of parameters the routine starts with would pass, so
// the call continues past them. Otherwise the references are added after the
// copy and the checks run.
template <std::intptr_t Parameters = -1, bool PrivatesOnly = false, typename Argument>
[[gnu::always_inline]] inline ILWord* enter_routine(RoutineRecord* r, Argument argument, ILWord* return_address) {
    CallStack& stack = ExecutorCallStack;
    if (stack.top >= stack.limit) stack.grow();
    // The top is kept in a register and stored once at the end.
    std::intptr_t* top = stack.top;
    // The parameters are the first words of the frame.
    object* const frame = r->frame;
    // Counts and indexes are pointer-wide, which spares a widening per use.
    const std::intptr_t parameters = Parameters >= 0 ? Parameters : r->parameter_count;
    std::uint32_t biased = 0;
    std::intptr_t saved = 0;
    if (++r->active_calls > 1) {
        // Recursion: the running activation's saved words move to the stack.
        const std::intptr_t n = PrivatesOnly ? r->private_size : r->saved_size;
        saved = n;
#pragma GCC unroll 3
        for (std::intptr_t i = 0; i < parameters; ++i) {
            top[i] = frame[i];
            const object v = argument(i);
            biased |= std::uint32_t(v) + 0x40000000u;
            frame[i] = v;
        }
        // Downwards: GCC then leaves the loop as it is, where counting up it
        // adds a vector copy whose tests cost more than the few words save.
        for (std::intptr_t i = n - 1; i >= parameters; --i) {
            top[i] = frame[i];
            frame[i] = NO_VALUE;
        }
        top += n;
    } else {
        // The first entry of all prepares the code; only a routine entered
        // before can be entered again while active.
        if (!r->past_checks) [[unlikely]] prepare_routine_code(*r);
        // The parameters hold NO_VALUE since the last return.
#pragma GCC unroll 3
        for (std::intptr_t i = 0; i < parameters; ++i) {
            const object v = argument(i);
            biased |= std::uint32_t(v) + 0x40000000u;
            frame[i] = v;
        }
    }
    top[0] = saved;
    top[1] = reinterpret_cast<std::intptr_t>(return_address);
    stack.top = top + 2;
    if (!(biased >> 31)) [[likely]] return r->past_checks;
    for (std::intptr_t i = 0; i < parameters; ++i) add_reference(frame[i]);
    return r->code;
}

// Pops r's frame and gives the return address. The outermost activation lets
// go of every private and temporary; an inner one gets the caller's saved
// words back, as many as the word below the return address counts: all that
// the routine saves, or only the privates.
//
// The first Integers words are parameters that hold integers: the routine
// starts with their INTEGER_CHECKs, which passed (or were passed over for
// integer arguments), and every store into them is checked as well. They
// hold no reference, so they are overwritten without a test.
template <std::intptr_t Integers = 0>
[[gnu::always_inline]] inline ILWord* leave_routine(RoutineRecord* r) {
    CallStack& stack = ExecutorCallStack;
    std::intptr_t* top = stack.top - 2;
    ILWord* return_address = reinterpret_cast<ILWord*>(top[1]);
    object* const frame = r->frame;
    if (--r->active_calls == 0) {
        stack.top = top;
        const std::intptr_t n = r->frame_size;
#pragma GCC unroll 3
        for (std::intptr_t i = 0; i < Integers; ++i) frame[i] = NO_VALUE;
        for (std::intptr_t i = Integers; i < n; ++i) store_object(&frame[i], NO_VALUE);
    } else {
        // The others indexed back from the ends of both, so the loop counts
        // up to zero.
        const std::intptr_t n = top[0];
        std::intptr_t* const saved = top - n;
        object* const frame_end = frame + n;
        stack.top = saved;
#pragma GCC unroll 3
        for (std::intptr_t i = 0; i < Integers; ++i) frame[i] = object(saved[i]);
        for (std::intptr_t i = Integers - n; i != 0; ++i) store_object(&frame_end[i], object(top[i]));
    }
    return return_address;
}

// PROC r a1..an [t], and its forms PROC_1 .. PROC_3 for a routine of that
// many parameters (Parameters), which the routine's preparation writes, and
// PROC_1_SELF .. PROC_3_SELF (PrivatesOnly), which the hand-over writes.
template <std::intptr_t Parameters = -1, bool PrivatesOnly = false>
[[gnu::always_inline]] inline ILWord* call_proc_instruction(ILWord* pc) {
    RoutineRecord* r = routine_record(pc[1]);
    const ILWord* arguments = pc + 2;
    return enter_routine<Parameters, PrivatesOnly>(
        r, [arguments](std::intptr_t i) { return value_of(arguments[i]); }, pc + r->call_words);
}

// RETURNP r
[[gnu::always_inline]] inline ILWord* return_from_procedure(ILWord* pc) { return leave_routine(routine_record(pc[1])); }

// RETURNF r v: `result` receives v with a reference of its own, which the
// caller stores in the call's target, the word before the return address.
// Its forms (Moves) return v that is one of the routine's own words: the
// return lets go of it or gives it the suspended activation's value back, so
// its reference moves to the result and the word is left NO_VALUE for the
// frame's release to pass over. RETURNF_1 .. RETURNF_3 are those of a
// routine whose first 1, 2 or 3 parameters hold integers (Integers). The
// routine's preparation writes them.
template <std::intptr_t Integers = 0, bool Moves = false>
[[gnu::always_inline]] inline ILWord* return_from_function(ILWord* pc, object& result) {
    object& value = value_of(pc[2]);
    result = value;
    if constexpr (Moves) {
        value = NO_VALUE;
    } else {
        // A constant or a variable outside the frame keeps its own reference.
        add_reference(result);
    }
    return leave_routine<Integers>(routine_record(pc[1]));
}
