// Routine calls, returns, type checks of type calls, and routine ids.
#include "executor/calls.h"

#include <cstring>
#include <string>

#include "executor/il.h"
#include "executor/messages.h"
#include "executor/services.h"
#include "objects/allocator.h"
#include "objects/failure.h"
#include "objects/sequence_ops.h"
#include "runtime/files.h"

namespace msg = executor_messages;

// Backs the executor's calls with a growable stack of saved words and return addresses, and lets a
// running program call a routine it picked by name. A name is looked up among the symbols by
// scope, the routine found gets a small number, and a later call turns that number back into its
// record, checks the arguments and enters it. The stack must be allocated before the first call,
// since entering a routine writes to it directly.
CallStack ExecutorCallStack;
RoutineIdTable RoutineIds;

// ---- the call stack --------------------------------------------------------

// The limit leaves room for the largest frame: saved values of every private
// and temporary of one routine, then their count and the return address.
static std::intptr_t* stack_limit(std::intptr_t* base, std::size_t capacity) {
    // Entering a routine tests the top once and then pushes a whole frame. With capacity 1000 and
    // a largest frame of 100 the limit is word 895, so an entry at word 894 ends at 996 at most.
    return base + capacity - 5 - Settings.max_frame_size;
}

void CallStack::allocate(std::size_t words) {
    base = static_cast<std::intptr_t*>(allocate_block(words * sizeof(std::intptr_t)));
    capacity = words;
    reset();
}

void CallStack::reset() {
    base[0] = 0;
    base[1] = 0;  // the bottom frame's return address ends every traceback
    top = base + 2;
    limit = stack_limit(base, capacity);
}

// The depth is taken first because reallocation may move the block, and the top is rebuilt from
// it. The caller does not test again, so one growth must suffice: 1000 words with a largest frame
// of 100 become 2100, with the limit at 1995.
void CallStack::grow() {
    std::intptr_t d = depth();
    std::size_t words = 2 * capacity + std::size_t(Settings.max_frame_size);
    base = static_cast<std::intptr_t*>(reallocate_block(base, words * sizeof(std::intptr_t)));
    capacity = words;
    top = base + d;
    limit = stack_limit(base, capacity);
}

// ---- calls by routine id ---------------------------------------------------

ILWord* call_by_routine_id(ILWord* pc, bool function) {
    std::int32_t id = get_machine_integer("call_proc/call_func", value_of(pc[1]));
    RoutineRecord* r = RoutineIds.routine(id);
    if (!r) ReportFailure(msg::InvalidRoutineId);
    bool procedure = r->token == TK_PROC_NAME;
    if (function && procedure) ReportFailure(msg::ProcedureHasNoValue, r->name);
    if (!function && !procedure) ReportFailure(msg::ValueMustBeUsed, r->name);
    object list = value_of(pc[2]);
    if (!is_sequence(list)) ReportFailure(msg::ArgumentListNotSequence);
    const SequenceBlock* args = sequence_block(list);
    // enter_routine copies parameter_count elements unchecked, so the lengths must agree before it
    // is called.
    if (args->length != r->parameter_count)
        ReportFailure(msg::WrongArgumentCount, r->name, r->parameter_count, r->parameter_count == 1 ? "" : "s",
                      args->length);
    const object* e = elements(args);
    // Elements count from 1 and parameters from 0. CALL_FUNC has a target word after its list, and
    // the return address must lie just past it, because the result is stored in the word before
    // that address.
    return enter_routine(r, [e](std::intptr_t i) { return e[i + 1]; }, pc + (function ? 4 : 3));
}

void check_type_result(const ILWord* pc) {
    // The words just before this instruction end the type's PROC: its target, and before that its
    // last argument, the variable being checked.
    object verdict = value_of(pc[-1]);
    if (is_integer(verdict) ? verdict != 0 : is_atom_block(verdict) && atom_value(verdict) != 0.0) return;
    TypeCheckFailed(symbol_of(pc[-2]), is_sequence(verdict));
}

// ---- routine ids -----------------------------------------------------------

std::int32_t RoutineIdTable::id_of(RoutineRecord* routine) {
    // A routine asked for again keeps the id it has, which is its index in the table.
    for (std::int32_t i = 0; i < count; ++i)
        if (entries[i] == routine) return i;
    if (count == capacity) {
        capacity += 20;
        auto* grown = new RoutineRecord*[capacity];
        if (count) std::memcpy(grown, entries, sizeof(RoutineRecord*) * std::size_t(count));
        delete[] entries;
        entries = grown;
    }
    entries[count] = routine;
    return count++;
}

RoutineRecord* RoutineIdTable::routine(std::int32_t id) const {
    // As unsigned, a negative id such as -1 becomes 4294967295 and fails the same single
    // comparison as one that is too large.
    return std::uint32_t(id) < std::uint32_t(count) ? entries[id] : nullptr;
}

// The name argument as bytes; an element that is a sequence is refused.
static std::string trimmed(const std::string& s) {
    std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The newest record among 1..limit that has `name` and satisfies `wanted`.
template <typename Wanted>
static SymbolRecord* newest_named(std::int32_t limit, const std::string& name, Wanted wanted) {
    // Counting down makes the latest record win when several match.
    for (std::int32_t k = limit; k >= 1; --k) {
        SymbolRecord* s = &Symbols.symbol(k);
        if (wanted(s) && name == s->name) return s;
    }
    return nullptr;
}

SymbolRecord* look_up_name(const SymbolRecord* current, std::int32_t limit, const std::string& name,
                           std::int32_t file) {
    std::size_t colon = name.find(':');
    if (colon != std::string::npos) {
        std::string space = trimmed(name.substr(0, colon)), local = trimmed(name.substr(colon + 1));
        SymbolRecord* ns = newest_named(limit, space, [file](const SymbolRecord* s) {
            return s->token == TK_NAMESPACE && s->file_number == file;
        });
        // A namespace symbol's value is the number of the file it stands for.
        if (!ns || !is_integer(ns->value)) return nullptr;
        object target_file = ns->value;
        return newest_named(limit, local, [target_file](const SymbolRecord* s) {
            return s->scope == SCOPE_GLOBAL && s->file_number == target_file;
        });
    }
    bool at_top = current == TopLevelRecord;
    // A routine's privates follow its record in the chain; the walk ends at the first other symbol
    // or the first one past the limit.
    if (!at_top)
        for (SymbolRecord* p = current->next; is_private(p) && p - Symbols.records <= limit; p = p->next)
            if (name == p->name) return p;
    if (SymbolRecord* s = newest_named(limit, name, [file, at_top](const SymbolRecord* s) {
            return s->file_number == file &&
                   (s->scope == SCOPE_LOCAL || s->scope == SCOPE_GLOBAL || (at_top && s->scope == SCOPE_LOOP_AT_TOP));
        }))
        return s;
    // The last resort is a global of any file, accepted if its name occurs once up to the limit.
    SymbolRecord* only = nullptr;
    for (std::int32_t k = 1; k <= limit; ++k) {
        SymbolRecord* s = &Symbols.symbol(k);
        if (s->scope == SCOPE_GLOBAL && name == s->name) {
            if (only) return nullptr;  // ambiguous
            only = s;
        }
    }
    return only;
}

// Names of routine ids are short; longer arguments cannot name anything.
static constexpr std::int32_t ROUTINE_NAME_LIMIT = 1040;

std::int32_t routine_id(const SymbolRecord* current, std::int32_t limit, object name, std::int32_t file) {
    if (!is_sequence(name) || sequence_block(name)->length >= ROUTINE_NAME_LIMIT) return -1;
    if (limit > Symbols.count) limit = Symbols.count;
    RoutineRecord* routine = as_routine(look_up_name(current, limit, CharacterString(name), file));
    // A routine without code yet gets no id, as entering it would have nothing to run.
    if (!routine || !routine->code) return -1;
    return RoutineIds.id_of(routine);
}

void routine_id_instruction(const ILWord* pc) {
    // The limit and file operands are plain numbers in the code words, not addresses of values. A
    // failed look-up stores -1, and the program fails only if it then calls that id.
    std::int32_t id = routine_id(record(pc[1]), std::int32_t(pc[2]), value_of(pc[3]), std::int32_t(pc[4]));
    store_object(&value_of(pc[5]), id);
}
