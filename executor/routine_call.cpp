// Calls of a routine from outside the IL: a stub over temporary symbols run
// by a nested `execute`, and the empty stack the crash routines start on.
#include "executor/api.h"

#include "executor/opcodes.h"
#include "objects/object.h"

RoutineCall::RoutineCall(RoutineRecord* r) : values_(std::size_t(r->parameter_count) + 1) {
    for (SymbolRecord& v : values_) {
        v.value = 0;
        v.mode = MODE_TEMPORARY;
        v.name = "<no-name>";
    }
    stub_ = {PROC, reinterpret_cast<ILWord>(r)};
    for (std::int32_t i = 0; i < r->parameter_count; ++i)
        stub_.push_back(reinterpret_cast<ILWord>(&values_[std::size_t(i)]));
    if (r->token != TK_PROC_NAME) stub_.push_back(reinterpret_cast<ILWord>(&values_.back()));
    stub_.push_back(CALL_BACK_RETURN);
}

void RoutineCall::set_argument(std::int32_t i, object value) {
    object& slot = values_[std::size_t(i)].value;
    const object old = slot;
    slot = value;
    release_object(old);
}

object RoutineCall::call() {
    CallStack& stack = ExecutorCallStack;
    if (stack.top >= stack.limit) stack.grow();
    *stack.top++ = reinterpret_cast<std::intptr_t>(CurrentInstruction);
    execute(stub_.data());
    CurrentInstruction = reinterpret_cast<ILWord*>(*--stack.top);
    const object result = values_.back().value;
    values_.back().value = 0;
    return result;
}

bool abandon_activations() {
    if (!ExecutorCallStack.base) return false;
    ExecutorCallStack.reset();
    CurrentInstruction = nullptr;
    return true;
}
