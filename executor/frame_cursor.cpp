// The walk over the activations on the call stack, from the innermost out.
#include "executor/api.h"

#include "executor/opcodes.h"

namespace {

bool contains(const RoutineRecord* routine, const ILWord* instruction) {
    return instruction >= routine->code && instruction < routine->code + routine->code[-1];
}

}  // namespace

FrameCursor::FrameCursor()
    : top_(ExecutorCallStack.top),
      routine_(CurrentInstruction ? routine_containing(CurrentInstruction) : nullptr),
      instruction_(CurrentInstruction) {}

std::int32_t FrameCursor::line() const {
    const RoutineRecord* r = routine_;
    if (!r || !r->code || !r->line_offsets || instruction_ < r->code) return 0;
    std::intptr_t offset = instruction_ - r->code;
    std::int32_t found = -1;
    for (std::int32_t j = 0; r->line_offsets[j] != -2; ++j) {
        std::int32_t begins = r->line_offsets[j];
        if (begins > offset) break;
        if (begins >= 0) found = j;
    }
    if (found < 0) return 0;
    std::int32_t k = r->first_line + found;
    return k >= 1 && k <= Lines.count ? k : 0;
}

// Pops the frame of this activation. Its routine gets the saved values back
// when it is active more than once; the values replaced are not released:
// the run is ending, and the failing instruction may have left them half
// updated. Recursion calls from the routine being left, which spares the
// search for the caller.
bool FrameCursor::step_out() {
    const CallStack& stack = ExecutorCallStack;
    if (!stack.base || top_ - stack.base < 2) return false;
    const ILWord* return_address = reinterpret_cast<const ILWord*>(top_[-1]);
    if (!return_address) return false;
    const std::intptr_t count = top_[-2];
    if (count < 0 || count > top_ - 2 - stack.base) return false;
    top_ -= 2 + count;
    RoutineRecord* leaving = routine_;
    if (leaving->active_calls > 1) {
        const std::intptr_t* saved = top_;
        for (SymbolRecord& p : privates()) symbol_value(p) = object(*saved++);
    }
    --leaving->active_calls;

    instruction_ = return_address - 1;
    called_from_outside_ = *return_address == CALL_BACK_RETURN;
    if (called_from_outside_) {
        instruction_ = top_ - stack.base < 1 ? nullptr : reinterpret_cast<const ILWord*>(*--top_);
        if (!instruction_) {
            routine_ = nullptr;
            return true;
        }
    }
    routine_ = contains(leaving, instruction_) ? leaving : routine_containing(instruction_);
    return true;
}
