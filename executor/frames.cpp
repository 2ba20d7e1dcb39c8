// Routine frames: the privates and temporaries a routine's activations own,
// laid out once at the hand-over so that entering and leaving walk an array.
//
// A recursive entry saves the running activation's words on the call stack
// and a return restores them. Every private is saved. A temporary is saved
// only when its value may still be needed after an instruction that can run
// a routine (a call, a call-back, machine code); the others are dead across
// every such instruction, so an inner activation may overwrite them. Those
// unsaved temporaries go last in the frame, and `saved_size` counts the rest.
#include <algorithm>
#include <vector>

#include "executor/executor.h"
#include "executor/handover.h"
#include "executor/il.h"
#include "executor/opcodes.h"

namespace {

// How an opcode uses its symbol operands, as far as the frame layout needs.
enum class OperandUse : unsigned char {
    MayCall,   // may run a routine; uses its operands in ways not listed here
    Other,     // runs no routine; uses its operands in ways not listed here
    Pure,      // runs no routine; reads every symbol operand but the last, writes the last
    NoSymbol,  // runs no routine and names no symbol
};

// Calls whose last operand receives the result when the call returns.
constexpr int CallsWithResult[] = {CALL_FUNC, C_FUNC, MACHINE_FUNC};

using UseRow = OpcodeRow<OperandUse, 56>;

constexpr UseRow UseRows[] = {
    {OperandUse::Pure,
     {LESS,     GREATEREQ, EQUALS,    NOTEQ,      LESSEQ,    GREATER,   AND,        OR,
      MINUS,    PLUS,      MULTIPLY,  DIVIDE,     CONCAT,    OR_BITS,   XOR_BITS,   AND_BITS,
      REMAINDER, FLOOR_DIV, POWER,    COMPARE,    EQUAL,     XOR,       PLUS_I,     MINUS_I,
      RHS_SUBS, RHS_SUBS_I, REPEAT,   APPEND,     PREPEND,   FIND,      MATCH,      ASSIGN,
      ASSIGN_I, UMINUS,    NOT,       NOT_BITS,   LENGTH,    SQRT,      FLOOR,      IS_AN_ATOM,
      IS_A_SEQUENCE, IS_AN_INTEGER, IS_AN_OBJECT}},
    {OperandUse::Other,
     {IF,          WHILE,        NOT_IFW,        LESS_IFW,         GREATEREQ_IFW,   EQUALS_IFW,
      NOTEQ_IFW,   LESSEQ_IFW,   GREATER_IFW,    LESS_IFW_I,       GREATEREQ_IFW_I, EQUALS_IFW_I,
      NOTEQ_IFW_I, LESSEQ_IFW_I, GREATER_IFW_I,  SC1_AND,          SC1_OR,          SC2_AND,
      SC2_OR,      SC1_AND_IF,   SC1_OR_IF,      FOR,              FOR_I,           ENDFOR_GENERAL,
      ENDFOR_UP,   ENDFOR_DOWN,  ENDFOR_INT_UP,  ENDFOR_INT_DOWN,  ENDFOR_INT_UP1,  ENDFOR_INT_DOWN1,
      INTEGER_CHECK, SEQUENCE_CHECK, ATOM_CHECK, PRIVATE_INIT_CHECK, GLOBAL_INIT_CHECK, RETURNF,
      RETURNP,     BADRETURNF,   TYPE_CHECK,     ASSIGN_SUBS,      ASSIGN_SUBS_I,   RHS_SLICE,
      ASSIGN_SLICE, RIGHT_BRACE, RIGHT_BRACE_2, CONCAT_N, ELSE,    ENDWHILE,        EXIT}},
    {OperandUse::NoSymbol, {STARTLINE, NOP2}},
};

constexpr auto OperandUses = OpcodeTableFromRows(UseRows, OperandUse::MayCall);

// Words of the instruction at p, opcode word included.
std::int32_t instruction_length(const ILWord* p) {
    const int op = int(p[0]);
    switch (OpcodeLayouts[op].form) {
    case LayoutForm::Proc: return record(p[1])->call_words;
    case LayoutForm::Counted: return CountedInstructionLength(int(p[1]));
    default: return FixedInstructionLength(op);
    }
}

// Which of routine r's temporaries (`slot` gives a record's index among
// them, -1 for other records) may have their value before a routine-running
// instruction read after it. From each such instruction the code is followed
// in a straight line: a temporary read before it is written is needed; one
// written first is not. At the first instruction whose use of its operands is
// not known (a jump among them), or after a bounded number of steps, every
// temporary still undecided counts as needed. So does every temporary of a
// routine too large to follow this way.
std::vector<bool> needed_after_calls(const SymbolRecord& r, std::size_t temporaries,
                                     const std::vector<std::int32_t>& slot) {
    constexpr int MAX_STEPS = 64;
    constexpr std::size_t MAX_WORK = std::size_t(1) << 26;
    std::vector<bool> needed(temporaries, false);
    const ILWord* code = r.code;
    const ILWord* const end = code + code[-1];  // the count word sits before the first instruction
    if (temporaries * std::size_t(end - code) > MAX_WORK) return std::vector<bool>(temporaries, true);
    auto index_of = [&](ILWord operand) {
        return operand ? slot[std::size_t(record(operand) - Symbols.records)] : -1;
    };
    // decided[t] == site: temporary t has its verdict for the current site.
    std::vector<std::size_t> decided(temporaries, 0);
    std::size_t site = 0;
    for (const ILWord* c = code; c < end; c += instruction_length(c)) {
        const int op = int(c[0]);
        if (OperandUses[std::size_t(op)] != OperandUse::MayCall) continue;
        ++site;
        std::size_t open = temporaries;
        auto decide = [&](std::int32_t t, bool is_needed) {
            if (t < 0 || decided[std::size_t(t)] == site) return;
            decided[std::size_t(t)] = site;
            if (is_needed) needed[std::size_t(t)] = true;
            --open;
        };
        // The result of a call overwrites its target when it returns.
        const std::int32_t length = instruction_length(c);
        const bool has_result = OpcodeLayouts[std::size_t(op)].form == LayoutForm::Proc
                                    ? record(c[1])->token != TK_PROC_NAME
                                    : std::find(std::begin(CallsWithResult), std::end(CallsWithResult), op) !=
                                          std::end(CallsWithResult);
        if (has_result) decide(index_of(c[length - 1]), false);
        const ILWord* p = c + length;
        for (int step = 0; open && step < MAX_STEPS && p < end; ++step, p += instruction_length(p)) {
            const OperandUse use = OperandUses[std::size_t(p[0])];
            if (use == OperandUse::NoSymbol) continue;
            if (use != OperandUse::Pure) break;
            const std::int32_t words = instruction_length(p);
            for (std::int32_t k = 1; k < words - 1; ++k) decide(index_of(p[k]), true);
            decide(index_of(p[words - 1]), false);
        }
        if (open)
            for (std::size_t t = 0; t < temporaries; ++t)
                if (decided[t] != site) needed[t] = true;
    }
    return needed;
}

// Every routine's frame, one after the other.
std::vector<SymbolRecord*> FrameSlots;

std::size_t private_count(const SymbolRecord& r) {
    std::size_t n = 0;
    for (const SymbolRecord* p = r.next; is_private(p); p = p->next) ++n;
    return n;
}

}  // namespace

void build_frames() {
    std::size_t total = 0;
    for (std::int32_t k = 1; k <= Symbols.count; ++k) {
        SymbolRecord& r = Symbols.records[k];
        if (!routine_has_code(r)) continue;
        // The call length first: following code steps over calls of r.
        r.call_words = ProcInstructionLength(r.parameter_count, r.token != TK_PROC_NAME);
        for (SymbolRecord* t = r.temporaries; t; t = t->next) ++total;
        total += private_count(r);
    }
    FrameSlots.clear();
    FrameSlots.reserve(total);  // no reallocation: the records point into it
    // The index of each record among the temporaries of the routine at hand.
    std::vector<std::int32_t> slot(std::size_t(Symbols.count) + 1, -1);
    for (std::int32_t k = 1; k <= Symbols.count; ++k) {
        SymbolRecord& r = Symbols.records[k];
        if (!routine_has_code(r)) continue;
        std::vector<SymbolRecord*> own;
        for (SymbolRecord* t = r.temporaries; t; t = t->next) {
            slot[std::size_t(t - Symbols.records)] = std::int32_t(own.size());
            own.push_back(t);
        }
        const std::vector<bool> needed = needed_after_calls(r, own.size(), slot);
        for (SymbolRecord* t : own) slot[std::size_t(t - Symbols.records)] = -1;
        r.frame = FrameSlots.data() + FrameSlots.size();
        for (SymbolRecord* p = r.next; is_private(p); p = p->next) FrameSlots.push_back(p);
        for (std::size_t t = 0; t < own.size(); ++t)
            if (needed[t]) FrameSlots.push_back(own[t]);
        r.saved_size = std::int32_t(FrameSlots.data() + FrameSlots.size() - r.frame);
        for (std::size_t t = 0; t < own.size(); ++t)
            if (!needed[t]) FrameSlots.push_back(own[t]);
        r.frame_size = std::int32_t(FrameSlots.data() + FrameSlots.size() - r.frame);
    }
}
