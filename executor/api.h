// The executor's API for what calls into it from outside the IL or looks at
// it while it runs: a call of a routine from C code (call-backs) or from the
// failure report (crash routines), the walk over the activations on the call
// stack that the traceback and the tracer read, and the interrupt flag that
// stops a running loop.
//
// The call stack holds one frame per activation of a routine that was
// entered with a call (executor/calls.h): the saved values of the routine's
// privates and temporaries when it was already active, the count of those
// words, and the return address. The bottom frame's return
// address is 0. A call from outside pushes the instruction that was running
// (or 0) and then calls the routine from a stub whose next word is
// CALL_BACK_RETURN, so that return address marks a frame entered from
// outside, with the calling instruction right below it. Only this API and
// executor/calls.h know the layout.
#pragma once

#include <cstdint>
#include <vector>

#include "executor/executor.h"
#include "runtime/keyboard.h"

// ---- calls from outside the IL -------------------------------------------------

// A call of one routine from outside the IL, made as often as needed: its
// arguments and its result live in temporary symbols of its own, and each
// call runs a nested `execute` on the interpreter's thread. While it runs,
// a traceback from inside shows the call-back marker and goes on from the
// instruction that was running when the call came.
class RoutineCall {
public:
    explicit RoutineCall(RoutineRecord* routine);  // every argument 0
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

// ---- the activations on the call stack -----------------------------------------

// The private chain of a routine (its parameters, then its other privates
// and loop variables) as a range of records.
class PrivateChain {
public:
    class Iterator {
    public:
        explicit Iterator(SymbolRecord* p) : p_(is_private(p) ? p : nullptr) {}
        SymbolRecord& operator*() const { return *p_; }
        Iterator& operator++() {
            p_ = is_private(p_->next) ? p_->next : nullptr;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return p_ != other.p_; }

    private:
        SymbolRecord* p_;
    };
    explicit PrivateChain(const SymbolRecord* routine) : first_(routine->next) {}
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(nullptr); }

private:
    SymbolRecord* first_;
};

// Walks the activations from the innermost out: first the one running
// CurrentInstruction, then each caller with the call it is waiting in. The
// privates of a routine hold the values of its innermost activation, so
// stepping out of an activation of a routine that is active more than once
// gives the routine's privates the saved values of the activation below,
// and each activation stepped out of is no longer counted as active: a walk
// beyond the innermost activation is for a run that is ending (the
// traceback). Standing at the innermost one changes nothing (the tracer).
class FrameCursor {
public:
    FrameCursor();

    // The routine of this activation; null when its instruction lies in no
    // routine's code (or there is no instruction).
    RoutineRecord* routine() const { return routine_; }
    // The instruction running in it, or the call it waits in.
    const ILWord* instruction() const { return instruction_; }
    // The line-table index of the instruction's source line, or 0 when it
    // maps to no line.
    std::int32_t line() const;
    // The routine's privates, holding this activation's values.
    PrivateChain privates() const { return PrivateChain(routine_); }
    // Whether the activation stepped out of last was called from outside the
    // IL; when nothing was running at that call, instruction() and routine()
    // are null.
    bool called_from_outside() const { return called_from_outside_; }

    // Steps out to the caller of this activation; false at the bottom of the
    // stack or at words that are not a frame.
    bool step_out();

private:
    std::intptr_t* top_;  // the end of this activation's frame
    RoutineRecord* routine_;
    const ILWord* instruction_;
    bool called_from_outside_ = false;
};

// The depth of the call stack in words: a deeper call has a greater depth.
inline std::intptr_t call_depth() { return ExecutorCallStack.depth(); }

// ---- the interrupt flag ------------------------------------------------------------

// Whether the interrupt key asked the run to end and the end is not yet done
// (the key's signal handler raises it; runtime/keyboard.h). A loop that only
// computes reaches no key read or output, where the keyboard would end the
// run, so every jump back to the top of a loop tests it: one load and a
// branch. ServiceBreak then ends the run.
#ifdef VORLAN_STEP_BUDGET
// The fuzzing build's step budget (tests/fuzz/runtime_fuzz.cpp): each test
// of the flag spends a step, and the last step raises the flag, so that a
// program that would run on ends as an interrupted one. Ordinary builds
// have no budget.
extern std::int64_t StepBudget;
inline bool interrupt_pending() {
    if (--StepBudget == 0) BreakControl.break_pending = 1;
    return BreakControl.break_pending;
}
#else
inline bool interrupt_pending() { return BreakControl.break_pending; }
#endif

// Puts the executor's own state back as it is before a first run (the
// run-time fuzzer runs program after program in one process).
void reset_executor();
