// IL opcode numbers. The numbers are the contract between the emitter and the
// executor: the IL keeps them, and the traceback and tracer print their names.
#pragma once

#include <array>
#include <cstddef>

enum Opcode : int {
    LESS = 1,
    GREATEREQ = 2,
    EQUALS = 3,
    NOTEQ = 4,
    LESSEQ = 5,
    GREATER = 6,
    NOT = 7,
    AND = 8,
    OR = 9,
    MINUS = 10,
    PLUS = 11,
    UMINUS = 12,
    MULTIPLY = 13,
    DIVIDE = 14,
    CONCAT = 15,
    ASSIGN_SUBS = 16,
    GETS = 17,
    ASSIGN = 18,
    PRINT = 19,
    IF = 20,
    FOR = 21,
    ENDWHILE = 22,
    ELSE = 23,
    OR_BITS = 24,
    RHS_SUBS = 25,
    XOR_BITS = 26,
    PROC = 27,
    RETURNF = 28,
    RETURNP = 29,
    PRIVATE_INIT_CHECK = 30,
    RIGHT_BRACE = 31,
    REPEAT = 32,
    GETC = 33,
    RETURNT = 34,
    APPEND = 35,
    QPRINT = 36,
    OPEN = 37,
    PRINTF = 38,
    ENDFOR_GENERAL = 39,
    IS_AN_OBJECT = 40,
    SQRT = 41,
    LENGTH = 42,
    BADRETURNF = 43,
    PUTS = 44,
    ASSIGN_SLICE = 45,
    RHS_SLICE = 46,
    WHILE = 47,
    ENDFOR_INT_UP = 48,
    ENDFOR_UP = 49,
    ENDFOR_DOWN = 50,
    NOT_BITS = 51,
    ENDFOR_INT_DOWN = 52,
    SPRINTF = 53,
    ENDFOR_INT_UP1 = 54,
    ENDFOR_INT_DOWN1 = 55,
    AND_BITS = 56,
    PREPEND = 57,
    STARTLINE = 58,
    CLEAR_SCREEN = 59,
    POSITION = 60,
    EXIT = 61,
    RAND = 62,
    FLOOR_DIV = 63,
    TRACE = 64,
    TYPE_CHECK = 65,
    FLOOR_DIV2 = 66,
    IS_AN_ATOM = 67,
    IS_A_SEQUENCE = 68,
    DATE = 69,
    TIME = 70,
    REMAINDER = 71,
    POWER = 72,
    ARCTAN = 73,
    LOG = 74,
    SPACE_USED = 75,
    COMPARE = 76,
    FIND = 77,
    MATCH = 78,
    GET_KEY = 79,
    SIN = 80,
    COS = 81,
    TAN = 82,
    FLOOR = 83,
    ASSIGN_SUBS_CHECK = 84,
    RIGHT_BRACE_2 = 85,
    CLOSE = 86,
    DISPLAY_VAR = 87,
    ERASE_PRIVATE_NAMES = 88,
    UPDATE_GLOBALS = 89,
    ERASE_SYMBOL = 90,
    GETENV = 91,
    RHS_SUBS_CHECK = 92,
    PLUS1 = 93,
    IS_AN_INTEGER = 94,
    LHS_SUBS = 95,
    INTEGER_CHECK = 96,
    SEQUENCE_CHECK = 97,
    DIV2 = 98,
    SYSTEM = 99,
    COMMAND_LINE = 100,
    ATOM_CHECK = 101,
    LESS_IFW = 102,
    GREATEREQ_IFW = 103,
    EQUALS_IFW = 104,
    NOTEQ_IFW = 105,
    LESSEQ_IFW = 106,
    GREATER_IFW = 107,
    NOT_IFW = 108,
    GLOBAL_INIT_CHECK = 109,
    NOP2 = 110,
    MACHINE_FUNC = 111,
    MACHINE_PROC = 112,
    ASSIGN_I = 113,
    RHS_SUBS_I = 114,
    PLUS_I = 115,
    MINUS_I = 116,
    PLUS1_I = 117,
    ASSIGN_SUBS_I = 118,
    LESS_IFW_I = 119,
    GREATEREQ_IFW_I = 120,
    EQUALS_IFW_I = 121,
    NOTEQ_IFW_I = 122,
    LESSEQ_IFW_I = 123,
    GREATER_IFW_I = 124,
    FOR_I = 125,
    ABORT = 126,
    PEEK = 127,
    POKE = 128,
    CALL = 129,
    PIXEL = 130,
    GET_PIXEL = 131,
    MEM_COPY = 132,
    MEM_SET = 133,
    C_PROC = 134,
    C_FUNC = 135,
    ROUTINE_ID = 136,
    CALL_BACK_RETURN = 137,
    CALL_PROC = 138,
    CALL_FUNC = 139,
    POKE4 = 140,
    PEEK4S = 141,
    PEEK4U = 142,
    SC1_AND = 143,
    SC2_AND = 144,
    SC1_OR = 145,
    SC2_OR = 146,
    SC2_NULL = 147,
    SC1_AND_IF = 148,
    SC1_OR_IF = 149,
    ASSIGN_SUBS2 = 150,
    ASSIGN_OP_SUBS = 151,
    ASSIGN_OP_SLICE = 152,
    PROFILE = 153,
    XOR = 154,
    EQUAL = 155,
    SYSTEM_EXEC = 156,
    PLATFORM = 157,
    END_PARAM_CHECK = 158,
    CONCAT_N = 159,
    NOPWHILE = 160,
    NOP1 = 161,
    PLENGTH = 162,
    LHS_SUBS1 = 163,
    PASSIGN_SUBS = 164,
    PASSIGN_SLICE = 165,
    PASSIGN_OP_SUBS = 166,
    PASSIGN_OP_SLICE = 167,
    LHS_SUBS1_COPY = 168,
};

inline constexpr int MAX_OPCODE = 168;

// Opcode names indexed by number, "" at 0.
extern const char* const OpcodeNames[MAX_OPCODE + 1];

// Per-opcode tables written as rows: each row gives one value and the
// opcodes that have it (zero-terminated); opcodes in no row get `fill`.
template <typename T, std::size_t N>
struct OpcodeRow {
    T value;
    std::array<int, N> opcodes;
};

template <typename T, std::size_t N, std::size_t R>
constexpr std::array<T, MAX_OPCODE + 1> OpcodeTableFromRows(const OpcodeRow<T, N> (&rows)[R], T fill) {
    std::array<T, MAX_OPCODE + 1> table{};
    for (T& entry : table) entry = fill;
    for (const auto& row : rows)
        for (int op : row.opcodes) {
            if (op == 0) break;
            table[op] = row.value;
        }
    return table;
}

// ---- operand layouts ----------------------------------------------------
//
// The words after an opcode word. Operand kinds: 'S' a symbol (0 = none),
// 'N' a plain number, 'J' a jump target (the position of the word to
// continue at). Within S S S forms the last operand is the target.
enum class LayoutForm : unsigned char {
    Fixed,     // exactly the words named by `operands`
    Proc,      // PROC: S routine, one S per parameter, one S result for a function or type
    Counted,   // RIGHT_BRACE, CONCAT_N: N = n, then n + 1 S
    Rejected,  // never in IL handed to the executor: SC2_NULL, ASSIGN_SUBS2, END_PARAM_CHECK
};

struct OperandLayout {
    LayoutForm form;
    const char* operands;  // Fixed: one kind letter per operand word ("" = none);
                           // Proc and Counted: the kinds of their leading words
};

// OpcodeLayouts[op], op = 1..168; slot 0 is Rejected.
extern const std::array<OperandLayout, MAX_OPCODE + 1> OpcodeLayouts;

// Words of a Fixed-layout instruction, opcode word included; 0 for the other forms.
int FixedInstructionLength(int op);
// Words of a Counted instruction with n elements: opcode, n, n + 1 symbols.
inline constexpr int CountedInstructionLength(int n) { return n + 3; }
// Words of a PROC of a routine with `params` parameters.
inline constexpr int ProcInstructionLength(int params, bool has_result) {
    return 2 + params + (has_result ? 1 : 0);
}
