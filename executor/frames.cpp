// Routine frames: the value words of the privates and temporaries a
// routine's activations own, laid out once at the hand-over one routine after
// the other in FrameValues, so that entering and leaving walk an array.
//
// A recursive entry saves the running activation's words on the call stack
// and a return restores them. Every private is saved. A temporary is saved
// only when its value may still be needed after an instruction that can run
// a routine (a call, a call-back, machine code); the others are dead across
// every such instruction, so an inner activation may overwrite them. Those
// unsaved temporaries go last in the frame, and `saved_size` counts the rest.
// A routine's call of itself stops the caller at that call, so what that
// activation needs back is known there: at such a call after which no
// temporary is needed, the hand-over writes a form (PROC_1_SELF ..
// PROC_3_SELF) whose entry saves only the privates, `private_size` words.
//
// The S operands of a routine's code that name its privates and temporaries
// become the addresses of their words in FrameValues when the routine is
// first entered (and the top level's at once), so that the hand-over does
// not walk the code of routines a run never calls; until then no code has
// touched those words, which hold the values the records had. FrameRecords
// gives the record of each word for the paths that need it.
#include <algorithm>
#include <string_view>
#include <vector>

#include "executor/executor.h"
#include "executor/handover.h"
#include "executor/il.h"
#include "executor/opcodes.h"
#include "executor/prepared_forms.h"

namespace {

// How an opcode uses its symbol operands, as far as the frame layout needs
// (the uses column of the opcode table).
enum class OperandUse : unsigned char {
    Pure,      // reads every symbol operand but the last, writes the last
    NoSymbol,  // names no symbol
    Other,     // uses its operands in ways not listed here
};

// Whether an opcode may run a routine (the calls column).
enum class Calls : unsigned char {
    NoCall,
    MayCall,     // a call, a call-back, machine code, or not shown to run none
    CallResult,  // a call whose last operand receives the result when it returns
};

constexpr OperandUse OperandUses[MAX_OPCODE + 1] = {
    OperandUse::Other,
#define VORLAN_FRAME_USES(number, name, layout, result, uses, ...) OperandUse::uses,
    VORLAN_OPCODE_TABLE(VORLAN_FRAME_USES)
#undef VORLAN_FRAME_USES
};

constexpr Calls OpcodeCalls[MAX_OPCODE + 1] = {
    Calls::MayCall,
#define VORLAN_FRAME_CALLS(number, name, layout, result, uses, shape, calls) Calls::calls,
    VORLAN_OPCODE_TABLE(VORLAN_FRAME_CALLS)
#undef VORLAN_FRAME_CALLS
};

// What the analysis below reads off an instruction has to fit its layout: a
// Pure instruction has symbol operands only, a NoSymbol one none, and a call
// with a result ends in the symbol that receives it.
constexpr bool UsesFitLayouts() {
    for (int op = 1; op <= MAX_OPCODE; op++) {
        const OperandLayout& layout = OpcodeLayouts[op];
        const std::string_view kinds = layout.operands;
        const bool fixed = layout.form == LayoutForm::Fixed;
        const bool symbols_only = !kinds.empty() && kinds.find_first_not_of('S') == kinds.npos;
        const bool no_symbol = kinds.find('S') == kinds.npos;
        const bool ends_in_symbol = !kinds.empty() && kinds.back() == 'S';
        if (OperandUses[op] == OperandUse::Pure && !(fixed && symbols_only)) return false;
        if (OperandUses[op] == OperandUse::NoSymbol && !(fixed && no_symbol && OpcodeCalls[op] == Calls::NoCall))
            return false;
        if (OpcodeCalls[op] == Calls::CallResult && !(fixed && ends_in_symbol)) return false;
    }
    return true;
}
static_assert(UsesFitLayouts());

// What the leading word of a PROC or Counted instruction counts, read from
// converted code: the routine's operands for PROC (one per parameter, one for
// a result unless it is a procedure), n for a Counted form.
std::int32_t lead_count(const ILWord* code, const Instruction& in) {
    if (in.form() == LayoutForm::Counted) return std::int32_t(code[in.at + 1]);
    const RoutineRecord* r = routine_record(code[in.at + 1]);
    return r->parameter_count + (r->token != TK_PROC_NAME);
}

// Which of routine r's temporaries (`slot` gives a record's index among
// them, -1 for other records) may have their value before a routine-running
// instruction read after it. From each such instruction the code is followed
// in a straight line: a temporary read before it is written is needed; one
// written first is not. A later call reads its arguments and writes its
// result, and the line goes on past it; a return reads its value and leaves
// every temporary still undecided unneeded. At the first instruction whose use
// of its operands is not known (a jump among them), or after a bounded number
// of steps, every temporary still undecided counts as needed. So does every temporary of a
// routine too large to follow this way. `bare_self_calls` receives where r's
// PROCs of r itself are that need no temporary after them.
std::vector<bool> needed_after_calls(const RoutineRecord& r, std::size_t temporaries,
                                     const std::vector<std::int32_t>& slot,
                                     std::vector<std::int32_t>& bare_self_calls) {
    constexpr int MAX_STEPS = 64;
    constexpr std::size_t MAX_WORK = std::size_t(1) << 26;
    std::vector<bool> needed(temporaries, false);
    const ILWord* code = r.code;  // the count word sits before the first instruction
    if (temporaries * std::size_t(code[-1]) > MAX_WORK) return std::vector<bool>(temporaries, true);
    // A routine's record lies outside the symbols' array, and is no temporary.
    auto index_of = [&](ILWord operand) {
        if (!operand || names_routine(operand)) return -1;
        return slot[std::size_t(record(operand) - Symbols.records)];
    };
    // decided[t] == site: temporary t has its verdict for the current site.
    std::vector<std::size_t> decided(temporaries, 0);
    std::size_t site = 0;
    const std::int32_t count = std::int32_t(code[-1]);
    auto lead = [code](const Instruction& in) { return lead_count(code, in); };
    WalkInstructions(code, 0, count, lead, [&](const Instruction& call) {
        const Calls calls = OpcodeCalls[std::size_t(call.op)];
        if (calls == Calls::NoCall) return;
        ++site;
        std::size_t open = temporaries;
        bool needs_any = false;
        auto decide = [&](std::int32_t t, bool is_needed) {
            if (t < 0 || decided[std::size_t(t)] == site) return;
            decided[std::size_t(t)] = site;
            if (is_needed) needed[std::size_t(t)] = needs_any = true;
            --open;
        };
        // The result of a call overwrites its target when it returns.
        const std::int32_t length = call.length();
        const bool has_result = call.form() == LayoutForm::Proc ? record(code[call.at + 1])->token != TK_PROC_NAME
                                                                : calls == Calls::CallResult;
        if (has_result) decide(index_of(code[call.at + length - 1]), false);
        int step = 0;
        bool returned = false;
        WalkInstructions(code, call.at + length, count, lead, [&](const Instruction& in) {
            if (!open || step == MAX_STEPS) return false;
            ++step;
            // A return reads its value and ends the activation: nothing
            // after it reads a temporary.
            if (in.op == RETURNF || in.op == RETURNP) {
                if (in.op == RETURNF) decide(index_of(code[in.at + 2]), true);
                returned = true;
                return false;
            }
            // A further call reads its arguments on entry and writes its
            // result when it returns; what it does to the other temporaries
            // is that call's own site, so the line goes on past it.
            if (in.op == PROC) {
                const RoutineRecord* callee = routine_record(code[in.at + 1]);
                for (std::int32_t k = 0; k < callee->parameter_count; ++k)
                    decide(index_of(code[in.at + 2 + k]), true);
                if (callee->token != TK_PROC_NAME) decide(index_of(code[in.at + in.length() - 1]), false);
                return true;
            }
            if (OpcodeCalls[std::size_t(in.op)] != Calls::NoCall) return false;
            const OperandUse use = OperandUses[std::size_t(in.op)];
            if (use == OperandUse::NoSymbol) return true;
            if (use != OperandUse::Pure) return false;
            const std::int32_t words = in.length();
            for (std::int32_t k = 1; k < words - 1; ++k) decide(index_of(code[in.at + k]), true);
            decide(index_of(code[in.at + words - 1]), false);
            return true;
        });
        if (open && !returned)
            for (std::size_t t = 0; t < temporaries; ++t)
                if (decided[t] != site) needed[t] = needs_any = true;
        if (!needs_any && call.form() == LayoutForm::Proc && record(code[call.at + 1]) == &r)
            bare_self_calls.push_back(call.at);
    });
    return needed;
}

// Every routine's frame, one after the other; word 0 belongs to no frame, so
// that a frame_slot of 0 means none.
std::vector<object> FrameWords;
std::vector<SymbolRecord*> FrameOwners;

std::size_t private_count(const SymbolRecord& r) {
    std::size_t n = 0;
    for (const SymbolRecord* p = r.next; is_private(p); p = p->next) ++n;
    return n;
}

// Converted code as the walker reads it: a PROC, RETURNF or other form that
// the routine's preparation wrote is read as the opcode it stands for.
struct AsCompiled {
    const ILWord* code;
    ILWord operator[](std::int32_t at) const {
        const ILWord op = prepared_form_opcode(code[at]);
        if ((op >= PROC_1 && op <= PROC_3) || (op >= PROC_1_SELF && op <= PROC_3_SELF)) return PROC;
        return (op >= RETURNF_1 && op <= RETURNF_3) || op == RETURNF_MOVE ? ILWord(RETURNF) : op;
    }
};

// Calls visit(words, instruction) for every instruction of routine r's code.
template <typename Visit>
void for_each_instruction(RoutineRecord& r, Visit visit) {
    ILWord* code = r.code;
    auto lead = [code](const Instruction& in) { return lead_count(code, in); };
    WalkInstructions(AsCompiled{code}, 0, std::int32_t(code[-1]), lead,
                     [&](const Instruction& in) { visit(code + in.at, in); });
}

// Calls visit(word) for every S operand word of one instruction of
// converted code, which holds known opcodes only: the words past the leading
// ones are all S.
template <typename Visit>
void for_each_symbol_operand(ILWord* words, const Instruction& in, Visit visit) {
    const std::int32_t length = in.length(), leading = in.layout->leading;
    const char* const kinds = in.layout->operands;
    for (std::int32_t k = 1; k < length; ++k)
        if ((k > leading || kinds[k - 1] == 'S') && words[k]) visit(words[k]);
}

// The form a PROC calling routine `callee` runs as: `first` (PROC_1 or
// PROC_1_SELF) and the two after it for one to three parameters.
ILWord proc_form(const RoutineRecord& callee, ExecutorForm first) {
    const std::int32_t n = callee.parameter_count;
    return n >= 1 && n <= 3 ? ILWord(first + (n - 1)) : ILWord(PROC);
}

// The form a RETURNF of routine r whose first `integers` parameters hold
// integers runs as, returning `value`. The forms move a word of r's own
// frame, which the return lets go of or gives the caller's value back; any
// other value (a constant, a variable outside) stays a RETURNF.
ILWord return_form(const RoutineRecord& r, std::int32_t integers, ILWord value) {
    const std::size_t word = value ? std::size_t(record(value)->frame_slot) : 0;
    const std::size_t first = std::size_t(r.frame - FrameValues);
    if (word < first || word >= first + std::size_t(r.frame_size)) return RETURNF;
    return integers >= 1 ? ILWord(RETURNF_1 + (std::min(integers, 3) - 1)) : ILWord(RETURNF_MOVE);
}

// The words of the INTEGER_CHECKs routine r's code starts with, of its
// parameters 1, 2, ... in order (as the compiler writes a routine's entry
// checks), while its operands name records. The parameters
// checked hold integers whenever the routine returns.
std::int32_t leading_parameter_checks(const RoutineRecord& r) {
    const ILWord* code = r.code;
    const std::size_t first = std::size_t(r.frame - FrameValues);
    const std::int32_t count = std::int32_t(code[-1]), length = InstructionLength(INTEGER_CHECK);
    std::int32_t at = 0;
    for (std::int32_t k = 0; k < r.parameter_count && at + length <= count; ++k, at += length) {
        if (code[at] != INTEGER_CHECK) break;
        const SymbolRecord* checked = code[at + 1] ? record(code[at + 1]) : nullptr;
        if (!checked || !checked->frame_slot || std::size_t(checked->frame_slot) - first != std::size_t(k)) break;
    }
    return at;
}

// Appends the word of s, which starts with the value its record holds.
void take_word(SymbolRecord* s) {
    s->frame_slot = std::int32_t(FrameWords.size());
    FrameWords.push_back(s->value);
    FrameOwners.push_back(s);
}

}  // namespace

object* FrameValues = nullptr;
SymbolRecord* const* FrameRecords = nullptr;
std::size_t FrameWordCount = 0;

void build_frames() {
    // Frames laid out before (only tests run the hand-over twice) are taken
    // back: PROC and RETURNF forms are their opcodes again, operands name
    // records again and each word's value returns to its record while the
    // new frames are made.
    if (FrameWordCount) {
        for (RoutineRecord& r : Symbols.routine_records())
            if (routine_has_code(r))
                for_each_instruction(r, [](ILWord* words, const Instruction& in) {
                    words[0] = in.op;
                    for_each_symbol_operand(words, in, [](ILWord& w) { w = reinterpret_cast<ILWord>(symbol_of(w)); });
                });
        for (std::size_t i = 1; i < FrameWordCount; ++i)
            if (SymbolRecord* s = FrameOwners[i]) {
                s->value = FrameWords[i];
                s->frame_slot = 0;
            }
    }
    std::size_t total = 1;
    for (RoutineRecord& r : Symbols.routine_records()) {
        if (!routine_has_code(r)) continue;
        // The call length first: following code steps over calls of r.
        r.call_words = ProcInstructionLength(r.parameter_count, r.token != TK_PROC_NAME);
        for (SymbolRecord* t = r.temporaries; t; t = t->next) ++total;
        total += private_count(r);
    }
    FrameWords.clear();
    FrameOwners.clear();
    FrameWords.reserve(total);  // no reallocation: the code points into it
    FrameOwners.reserve(total);
    FrameWords.push_back(0);
    FrameOwners.push_back(nullptr);
    // The index of each record among the temporaries of the routine at hand.
    std::vector<std::int32_t> slot(std::size_t(Symbols.count) + 1, -1);
    for (RoutineRecord& r : Symbols.routine_records()) {
        if (!routine_has_code(r)) continue;
        std::vector<SymbolRecord*> own;
        for (SymbolRecord* t = r.temporaries; t; t = t->next) {
            slot[std::size_t(t - Symbols.records)] = std::int32_t(own.size());
            own.push_back(t);
        }
        std::vector<std::int32_t> bare_self_calls;
        const std::vector<bool> needed = needed_after_calls(r, own.size(), slot, bare_self_calls);
        for (SymbolRecord* t : own) slot[std::size_t(t - Symbols.records)] = -1;
        const std::size_t first = FrameWords.size();
        r.frame = FrameWords.data() + first;
        for (SymbolRecord* p = r.next; is_private(p); p = p->next) take_word(p);
        r.private_size = std::int32_t(FrameWords.size() - first);
        for (std::size_t t = 0; t < own.size(); ++t)
            if (needed[t]) take_word(own[t]);
        r.saved_size = std::int32_t(FrameWords.size() - first);
        for (std::size_t t = 0; t < own.size(); ++t)
            if (!needed[t]) take_word(own[t]);
        r.frame_size = std::int32_t(FrameWords.size() - first);
        r.past_checks = nullptr;
        // The routine's preparation keeps these forms.
        for (const std::int32_t at : bare_self_calls) r.code[at] = proc_form(r, PROC_1_SELF);
    }
    FrameValues = FrameWords.data();
    FrameRecords = FrameOwners.data();
    FrameWordCount = FrameWords.size();
    // The top level runs without being entered.
    if (TopLevelRecord) prepare_routine_code(*TopLevelRecord);
}

void forget_frames() {
    FrameWords.clear();
    FrameOwners.clear();
    FrameValues = nullptr;
    FrameRecords = nullptr;
    FrameWordCount = 0;
}

void prepare_routine_code(RoutineRecord& r) {
    const std::int32_t checks = leading_parameter_checks(r);
    r.past_checks = r.code + checks;
    const std::int32_t integers = checks / InstructionLength(INTEGER_CHECK);
    const ILWord* const end = r.code + r.code[-1];
    std::vector<const ILWord*> jumps;
    for_each_instruction(r, [&jumps](ILWord* words, const Instruction& in) {
        for (std::int32_t k = 1; k < in.length(); ++k)
            if (in.kind(k) == 'J') jumps.push_back(jump_target(words[k]));
    });
    std::sort(jumps.begin(), jumps.end());
    for_each_instruction(r, [&r, integers, end, &jumps](ILWord* words, const Instruction& in) {
        if (words[0] == PROC) words[0] = proc_form(*routine_record(words[1]), PROC_1);
        if (in.op == RETURNF && routine_record(words[1]) == &r) words[0] = return_form(r, integers, words[2]);
        words[0] = prepared_form(words, end, jumps);
        for_each_symbol_operand(words, in, [](ILWord& w) {
            if (const std::int32_t i = record(w)->frame_slot) w = reinterpret_cast<ILWord>(&FrameValues[i]);
        });
    });
}
