// The executor's API for what calls into it from outside the IL: a call of a
// routine from C code (call-backs) or from the failure report (crash
// routines).
//
// The call stack holds one frame per activation of a routine that was
// entered with a call (executor/calls.h): the saved values of the routine's
// privates and temporaries when it was already active, the depth of the stack
// when the call began, and the return address. The bottom frame's return
// address is 0. A call from outside pushes the instruction that was running
// (or 0) and then calls the routine from a stub whose next word is
// CALL_BACK_RETURN, so that return address marks a frame entered from
// outside, with the calling instruction right below it. Only this API and
// executor/calls.h know the layout.
#pragma once

#include <cstdint>
#include <vector>

#include "executor/executor.h"

// ---- calls from outside the IL -------------------------------------------------

// A call of one routine from outside the IL, made as often as needed: its
// arguments and its result live in temporary symbols of its own, and each
// call runs a nested `execute` on the interpreter's thread. While it runs,
// a traceback from inside shows the call-back marker and goes on from the
// instruction that was running when the call came.
class RoutineCall {
public:
    explicit RoutineCall(SymbolRecord* routine);  // every argument 0
    RoutineCall(const RoutineCall&) = delete;     // the stub points into values_
    RoutineCall& operator=(const RoutineCall&) = delete;

    // Argument i (from 0) of the next call; consumes `value`, releases the old one.
    void set_argument(std::int32_t i, object value);
    // Calls the routine once and hands its result (0 for a procedure) to the caller.
    object call();

private:
    std::vector<SymbolRecord> values_;  // the arguments, then the result
    std::vector<ILWord> stub_;          // PROC r a1..an [result], CALL_BACK_RETURN
};

// Gives up every activation on the call stack and forgets the running
// instruction, so that the calls that follow start on an empty stack and a
// traceback from them ends at their own call (the crash routines, after a
// failure). False when the executor never started and there is no stack.
bool abandon_activations();
