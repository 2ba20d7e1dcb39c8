// The IL opcodes, each defined once.
//
// VORLAN_OPCODE_TABLE has one row per opcode, and what the compiler and the
// executor know of an opcode is expanded from that row: the Opcode enum, the
// names that listings, the traceback and the tracer print, the operand
// layouts and instruction lengths, the executor's dispatch table, the
// emitter's result kinds and instruction shapes, and the frame analysis's
// operand uses and calls. Numbers and layouts are the contract between the
// emitter and the executor (the IL keeps them); changing an opcode is one
// row, and a use that no longer fits the row does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// OP(number, name, layout, result, uses, shape, calls)
//
//   number  1 .. MAX_OPCODE, in row order.
//   layout  The words after the opcode word: one kind letter per word, S a
//           symbol (0 = none), N a plain number, J a jump target (the
//           position of the word to continue at); within S S S forms the
//           last operand is the target. Or one of the forms
//             none      no operand word
//             proc      S routine, one S per parameter, one S result for a
//                       function or type
//             counted   N = n, then n + 1 S
//             rejected  never in IL handed to the executor
//   result  What the emitter knows of the result (ResultKind of
//           compiler/emitter.h): Object, Integer, Sequence or Atom.
//   uses    How the frame layout (executor/frames.cpp) sees the symbol
//           operands: Pure reads every one but the last and writes the last,
//           NoSymbol names none, Other uses them in ways not listed.
//   shape   How the emitter writes it when the parser asks for it
//           (compiler/emitter.cpp): a plain family (Unary, UnaryInt, Binary,
//           BinaryInt, Consume1, Consume2, Consume3, Nullary, Bare), Own for
//           a rule of its own, NoRule when the parser never asks (the emitter
//           chooses it in place of another, or nothing writes it).
//   calls   Whether it may run a routine (a call, a call-back, machine
//           code): NoCall; MayCall, which every opcode not shown to run none
//           keeps; CallResult, a call whose last operand receives the result
//           when the call returns.
#define VORLAN_OPCODE_TABLE(OP)                                                       \
    /*  no. name                 layout    result    uses      shape      calls */    \
    OP(  1, LESS,                SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP(  2, GREATEREQ,           SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP(  3, EQUALS,              SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP(  4, NOTEQ,               SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP(  5, LESSEQ,              SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP(  6, GREATER,             SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP(  7, NOT,                 SS,       Object,   Pure,     UnaryInt,  NoCall)     \
    OP(  8, AND,                 SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP(  9, OR,                  SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP( 10, MINUS,               SSS,      Object,   Pure,     Binary,    NoCall)     \
    OP( 11, PLUS,                SSS,      Object,   Pure,     Own,       NoCall)     \
    OP( 12, UMINUS,              SS,       Object,   Pure,     Own,       NoCall)     \
    OP( 13, MULTIPLY,            SSS,      Object,   Pure,     Own,       NoCall)     \
    OP( 14, DIVIDE,              SSS,      Object,   Pure,     Own,       NoCall)     \
    OP( 15, CONCAT,              SSS,      Sequence, Pure,     Binary,    NoCall)     \
    OP( 16, ASSIGN_SUBS,         SSS,      Object,   Other,    Own,       NoCall)     \
    OP( 17, GETS,                SS,       Object,   Other,    Unary,     MayCall)    \
    OP( 18, ASSIGN,              SS,       Object,   Pure,     Own,       NoCall)     \
    OP( 19, PRINT,               SS,       Object,   Other,    Consume2,  MayCall)    \
    OP( 20, IF,                  SJ,       Object,   Other,    Own,       NoCall)     \
    OP( 21, FOR,                 SSSSSJ,   Object,   Other,    Own,       NoCall)     \
    OP( 22, ENDWHILE,            J,        Object,   Other,    Bare,      NoCall)     \
    OP( 23, ELSE,                J,        Object,   Other,    Bare,      NoCall)     \
    OP( 24, OR_BITS,             SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP( 25, RHS_SUBS,            SSS,      Object,   Pure,     Own,       NoCall)     \
    OP( 26, XOR_BITS,            SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP( 27, PROC,                proc,     Object,   Other,    Own,       MayCall)    \
    OP( 28, RETURNF,             SS,       Object,   Other,    Own,       NoCall)     \
    OP( 29, RETURNP,             S,        Object,   Other,    Own,       NoCall)     \
    OP( 30, PRIVATE_INIT_CHECK,  S,        Object,   Other,    Bare,      NoCall)     \
    OP( 31, RIGHT_BRACE,         counted,  Sequence, Other,    Own,       NoCall)     \
    OP( 32, REPEAT,              SSS,      Sequence, Pure,     Binary,    NoCall)     \
    OP( 33, GETC,                SS,       Integer,  Other,    Unary,     MayCall)    \
    OP( 34, RETURNT,             none,     Object,   Other,    Own,       MayCall)    \
    OP( 35, APPEND,              SSS,      Sequence, Pure,     Binary,    NoCall)     \
    OP( 36, QPRINT,              SS,       Object,   Other,    Consume2,  MayCall)    \
    OP( 37, OPEN,                SSS,      Integer,  Other,    Binary,    MayCall)    \
    OP( 38, PRINTF,              SSS,      Object,   Other,    Consume3,  MayCall)    \
    OP( 39, ENDFOR_GENERAL,      JSSS,     Object,   Other,    Own,       NoCall)     \
    OP( 40, IS_AN_OBJECT,        SS,       Integer,  Pure,     Unary,     NoCall)     \
    OP( 41, SQRT,                SS,       Object,   Pure,     Unary,     NoCall)     \
    OP( 42, LENGTH,              SS,       Integer,  Pure,     Unary,     NoCall)     \
    OP( 43, BADRETURNF,          none,     Object,   Other,    Bare,      NoCall)     \
    OP( 44, PUTS,                SS,       Object,   Other,    Consume2,  MayCall)    \
    OP( 45, ASSIGN_SLICE,        SSSS,     Object,   Other,    Own,       NoCall)     \
    OP( 46, RHS_SLICE,           SSSS,     Sequence, Other,    Own,       NoCall)     \
    OP( 47, WHILE,               SJ,       Object,   Other,    Own,       NoCall)     \
    OP( 48, ENDFOR_INT_UP,       JSSS,     Object,   Other,    NoRule,    NoCall)     \
    OP( 49, ENDFOR_UP,           JSSS,     Object,   Other,    NoRule,    NoCall)     \
    OP( 50, ENDFOR_DOWN,         JSSS,     Object,   Other,    NoRule,    NoCall)     \
    OP( 51, NOT_BITS,            SS,       Object,   Pure,     UnaryInt,  NoCall)     \
    OP( 52, ENDFOR_INT_DOWN,     JSSS,     Object,   Other,    NoRule,    NoCall)     \
    OP( 53, SPRINTF,             SSS,      Sequence, Other,    Binary,    MayCall)    \
    OP( 54, ENDFOR_INT_UP1,      JSSS,     Object,   Other,    Own,       NoCall)     \
    OP( 55, ENDFOR_INT_DOWN1,    JSSS,     Object,   Other,    NoRule,    NoCall)     \
    OP( 56, AND_BITS,            SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP( 57, PREPEND,             SSS,      Sequence, Pure,     Binary,    NoCall)     \
    OP( 58, STARTLINE,           N,        Object,   NoSymbol, Bare,      NoCall)     \
    OP( 59, CLEAR_SCREEN,        none,     Object,   Other,    Bare,      MayCall)    \
    OP( 60, POSITION,            SS,       Object,   Other,    Consume2,  MayCall)    \
    OP( 61, EXIT,                J,        Object,   Other,    Bare,      NoCall)     \
    OP( 62, RAND,                SS,       Object,   Other,    UnaryInt,  MayCall)    \
    OP( 63, FLOOR_DIV,           SSS,      Object,   Pure,     NoRule,    NoCall)     \
    OP( 64, TRACE,               S,        Object,   Other,    Own,       MayCall)    \
    OP( 65, TYPE_CHECK,          none,     Object,   Other,    Own,       NoCall)     \
    OP( 66, FLOOR_DIV2,          SSS,      Object,   Other,    NoRule,    MayCall)    \
    OP( 67, IS_AN_ATOM,          SS,       Integer,  Pure,     Unary,     NoCall)     \
    OP( 68, IS_A_SEQUENCE,       SS,       Integer,  Pure,     Unary,     NoCall)     \
    OP( 69, DATE,                S,        Object,   Other,    Nullary,   MayCall)    \
    OP( 70, TIME,                S,        Atom,     Other,    Nullary,   MayCall)    \
    OP( 71, REMAINDER,           SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP( 72, POWER,               SSS,      Object,   Pure,     Own,       NoCall)     \
    OP( 73, ARCTAN,              SS,       Object,   Other,    Unary,     MayCall)    \
    OP( 74, LOG,                 SS,       Object,   Other,    Unary,     MayCall)    \
    OP( 75, SPACE_USED,          S,        Object,   Other,    Nullary,   MayCall)    \
    OP( 76, COMPARE,             SSS,      Integer,  Pure,     Binary,    NoCall)     \
    OP( 77, FIND,                SSS,      Integer,  Pure,     Binary,    NoCall)     \
    OP( 78, MATCH,               SSS,      Integer,  Pure,     Binary,    NoCall)     \
    OP( 79, GET_KEY,             S,        Integer,  Other,    Nullary,   MayCall)    \
    OP( 80, SIN,                 SS,       Object,   Other,    Unary,     MayCall)    \
    OP( 81, COS,                 SS,       Object,   Other,    Unary,     MayCall)    \
    OP( 82, TAN,                 SS,       Object,   Other,    Unary,     MayCall)    \
    OP( 83, FLOOR,               SS,       Object,   Pure,     Own,       NoCall)     \
    OP( 84, ASSIGN_SUBS_CHECK,   SSS,      Object,   Other,    NoRule,    MayCall)    \
    OP( 85, RIGHT_BRACE_2,       SSS,      Sequence, Other,    NoRule,    NoCall)     \
    OP( 86, CLOSE,               S,        Object,   Other,    Consume1,  MayCall)    \
    OP( 87, DISPLAY_VAR,         S,        Object,   Other,    Bare,      MayCall)    \
    OP( 88, ERASE_PRIVATE_NAMES, S,        Object,   Other,    Bare,      MayCall)    \
    OP( 89, UPDATE_GLOBALS,      none,     Object,   Other,    Bare,      MayCall)    \
    OP( 90, ERASE_SYMBOL,        S,        Object,   Other,    Bare,      MayCall)    \
    OP( 91, GETENV,              SS,       Object,   Other,    Unary,     MayCall)    \
    OP( 92, RHS_SUBS_CHECK,      SSS,      Object,   Other,    NoRule,    MayCall)    \
    OP( 93, PLUS1,               SSS,      Object,   Other,    NoRule,    MayCall)    \
    OP( 94, IS_AN_INTEGER,       SS,       Integer,  Pure,     Unary,     NoCall)     \
    OP( 95, LHS_SUBS,            SSSS,     Object,   Other,    Own,       MayCall)    \
    OP( 96, INTEGER_CHECK,       S,        Object,   Other,    Own,       NoCall)     \
    OP( 97, SEQUENCE_CHECK,      S,        Object,   Other,    Own,       NoCall)     \
    OP( 98, DIV2,                SSS,      Object,   Other,    NoRule,    MayCall)    \
    OP( 99, SYSTEM,              SS,       Object,   Other,    Consume2,  MayCall)    \
    OP(100, COMMAND_LINE,        S,        Sequence, Other,    Nullary,   MayCall)    \
    OP(101, ATOM_CHECK,          S,        Object,   Other,    Own,       NoCall)     \
    OP(102, LESS_IFW,            SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(103, GREATEREQ_IFW,       SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(104, EQUALS_IFW,          SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(105, NOTEQ_IFW,           SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(106, LESSEQ_IFW,          SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(107, GREATER_IFW,         SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(108, NOT_IFW,             SJ,       Object,   Other,    NoRule,    NoCall)     \
    OP(109, GLOBAL_INIT_CHECK,   S,        Object,   Other,    Bare,      NoCall)     \
    OP(110, NOP2,                N,        Object,   NoSymbol, Bare,      NoCall)     \
    OP(111, MACHINE_FUNC,        SSS,      Object,   Other,    Binary,    CallResult) \
    OP(112, MACHINE_PROC,        SS,       Object,   Other,    Consume2,  MayCall)    \
    OP(113, ASSIGN_I,            SS,       Integer,  Pure,     NoRule,    NoCall)     \
    OP(114, RHS_SUBS_I,          SSS,      Integer,  Pure,     NoRule,    NoCall)     \
    OP(115, PLUS_I,              SSS,      Integer,  Pure,     NoRule,    NoCall)     \
    OP(116, MINUS_I,             SSS,      Integer,  Pure,     NoRule,    NoCall)     \
    OP(117, PLUS1_I,             SSS,      Integer,  Other,    NoRule,    MayCall)    \
    OP(118, ASSIGN_SUBS_I,       SSS,      Object,   Other,    NoRule,    NoCall)     \
    OP(119, LESS_IFW_I,          SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(120, GREATEREQ_IFW_I,     SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(121, EQUALS_IFW_I,        SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(122, NOTEQ_IFW_I,         SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(123, LESSEQ_IFW_I,        SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(124, GREATER_IFW_I,       SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(125, FOR_I,               SSSSSJ,   Object,   Other,    NoRule,    NoCall)     \
    OP(126, ABORT,               S,        Object,   Other,    Consume1,  MayCall)    \
    OP(127, PEEK,                SS,       Object,   Other,    UnaryInt,  MayCall)    \
    OP(128, POKE,                SS,       Object,   Other,    Consume2,  MayCall)    \
    OP(129, CALL,                S,        Object,   Other,    Consume1,  MayCall)    \
    OP(130, PIXEL,               SS,       Object,   Other,    Consume2,  MayCall)    \
    OP(131, GET_PIXEL,           SS,       Object,   Other,    Unary,     MayCall)    \
    OP(132, MEM_COPY,            SSS,      Object,   Other,    Consume3,  MayCall)    \
    OP(133, MEM_SET,             SSS,      Object,   Other,    Consume3,  MayCall)    \
    OP(134, C_PROC,              SS,       Object,   Other,    Consume2,  MayCall)    \
    OP(135, C_FUNC,              SSS,      Object,   Other,    Binary,    CallResult) \
    OP(136, ROUTINE_ID,          SNSNS,    Integer,  Other,    Own,       MayCall)    \
    OP(137, CALL_BACK_RETURN,    none,     Object,   Other,    Bare,      MayCall)    \
    OP(138, CALL_PROC,           SS,       Object,   Other,    Consume2,  MayCall)    \
    OP(139, CALL_FUNC,           SSS,      Object,   Other,    Binary,    CallResult) \
    OP(140, POKE4,               SS,       Object,   Other,    Consume2,  MayCall)    \
    OP(141, PEEK4S,              SS,       Object,   Other,    Unary,     MayCall)    \
    OP(142, PEEK4U,              SS,       Object,   Other,    Unary,     MayCall)    \
    OP(143, SC1_AND,             SSJ,      Object,   Other,    Own,       NoCall)     \
    OP(144, SC2_AND,             SS,       Object,   Other,    Own,       NoCall)     \
    OP(145, SC1_OR,              SSJ,      Object,   Other,    Own,       NoCall)     \
    OP(146, SC2_OR,              SS,       Object,   Other,    Own,       NoCall)     \
    OP(147, SC2_NULL,            rejected, Object,   Other,    Own,       MayCall)    \
    OP(148, SC1_AND_IF,          SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(149, SC1_OR_IF,           SSJ,      Object,   Other,    NoRule,    NoCall)     \
    OP(150, ASSIGN_SUBS2,        rejected, Object,   Other,    Own,       MayCall)    \
    OP(151, ASSIGN_OP_SUBS,      SSS,      Object,   Other,    Own,       MayCall)    \
    OP(152, ASSIGN_OP_SLICE,     SSSS,     Object,   Other,    Own,       MayCall)    \
    OP(153, PROFILE,             S,        Object,   Other,    Consume1,  MayCall)    \
    OP(154, XOR,                 SSS,      Object,   Pure,     BinaryInt, NoCall)     \
    OP(155, EQUAL,               SSS,      Integer,  Pure,     Binary,    NoCall)     \
    OP(156, SYSTEM_EXEC,         SSS,      Integer,  Other,    Binary,    MayCall)    \
    OP(157, PLATFORM,            S,        Object,   Other,    Own,       MayCall)    \
    OP(158, END_PARAM_CHECK,     rejected, Object,   Other,    Bare,      MayCall)    \
    OP(159, CONCAT_N,            counted,  Sequence, Other,    Own,       NoCall)     \
    OP(160, NOPWHILE,            none,     Object,   Other,    Bare,      MayCall)    \
    OP(161, NOP1,                none,     Object,   Other,    Bare,      MayCall)    \
    OP(162, PLENGTH,             SS,       Integer,  Other,    NoRule,    MayCall)    \
    OP(163, LHS_SUBS1,           SSSS,     Object,   Other,    Own,       MayCall)    \
    OP(164, PASSIGN_SUBS,        SSS,      Object,   Other,    Own,       MayCall)    \
    OP(165, PASSIGN_SLICE,       SSSS,     Object,   Other,    Own,       MayCall)    \
    OP(166, PASSIGN_OP_SUBS,     SSS,      Object,   Other,    Own,       MayCall)    \
    OP(167, PASSIGN_OP_SLICE,    SSSS,     Object,   Other,    Own,       MayCall)    \
    OP(168, LHS_SUBS1_COPY,      SSSS,     Object,   Other,    Own,       MayCall)

enum Opcode : int {
#define VORLAN_OPCODE_ENUM(number, name, ...) name = number,
    VORLAN_OPCODE_TABLE(VORLAN_OPCODE_ENUM)
#undef VORLAN_OPCODE_ENUM
};

namespace opcode_table_detail {

#define VORLAN_OPCODE_NUMBER(number, ...) number,
inline constexpr int RowNumbers[] = {VORLAN_OPCODE_TABLE(VORLAN_OPCODE_NUMBER)};
#undef VORLAN_OPCODE_NUMBER

constexpr bool NumbersAreRowPositions() {
    for (std::size_t k = 0; k < std::size(RowNumbers); k++)
        if (RowNumbers[k] != int(k) + 1) return false;
    return true;
}

}  // namespace opcode_table_detail

static_assert(opcode_table_detail::NumbersAreRowPositions(), "row k of VORLAN_OPCODE_TABLE is opcode k");

inline constexpr int MAX_OPCODE = int(std::size(opcode_table_detail::RowNumbers));

// Opcode names indexed by number, "" at 0.
extern const char* const OpcodeNames[MAX_OPCODE + 1];

// ---- operand layouts ----------------------------------------------------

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
    int leading;           // the number of letters in `operands`
};

namespace opcode_table_detail {

constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

// The layout a row's layout column writes; a kind letter other than S, N
// and J does not compile.
consteval OperandLayout LayoutWritten(const char* text) {
    if (SameText(text, "none")) return {LayoutForm::Fixed, "", 0};
    if (SameText(text, "proc")) return {LayoutForm::Proc, "S", 1};
    if (SameText(text, "counted")) return {LayoutForm::Counted, "N", 1};
    if (SameText(text, "rejected")) return {LayoutForm::Rejected, "", 0};
    int n = 0;
    for (const char* kind = text; *kind; kind++, n++)
        if (*kind != 'S' && *kind != 'N' && *kind != 'J') throw "an operand kind is S, N or J";
    return {LayoutForm::Fixed, text, n};
}

}  // namespace opcode_table_detail

// OpcodeLayouts[op], op = 1..MAX_OPCODE; slot 0 is Rejected.
inline constexpr std::array<OperandLayout, MAX_OPCODE + 1> OpcodeLayouts = {{
    {LayoutForm::Rejected, "", 0},
#define VORLAN_OPCODE_LAYOUT(number, name, layout, ...) opcode_table_detail::LayoutWritten(#layout),
    VORLAN_OPCODE_TABLE(VORLAN_OPCODE_LAYOUT)
#undef VORLAN_OPCODE_LAYOUT
}};

// ---- instruction lengths --------------------------------------------------

// Words of a Fixed-layout instruction, opcode word included; 0 for the other forms.
constexpr int FixedInstructionLength(int op) {
    const OperandLayout& layout = OpcodeLayouts[std::size_t(op)];
    return layout.form == LayoutForm::Fixed ? 1 + layout.leading : 0;
}

// The same for code that names the opcode, as a constant: an opcode of
// another form does not compile.
consteval int InstructionLength(Opcode op) {
    if (OpcodeLayouts[std::size_t(op)].form != LayoutForm::Fixed) throw "not a Fixed layout";
    return FixedInstructionLength(op);
}

// True when the opcodes have one Fixed length, as code they share needs.
template <std::size_t N>
consteval bool SameLength(const Opcode (&ops)[N]) {
    for (Opcode op : ops)
        if (InstructionLength(op) != InstructionLength(ops[0])) return false;
    return true;
}

// S words after the leading word of a Counted instruction with n elements:
// the elements and the target.
inline constexpr int CountedSymbols(int n) { return n + 1; }
// Words of a Counted instruction with n elements: opcode, n, n + 1 symbols
// (pointer-wide, as the executor adds it to an instruction address).
inline constexpr std::intptr_t CountedInstructionLength(std::intptr_t n) { return n + 3; }
static_assert(CountedInstructionLength(0) == 2 + CountedSymbols(0));
// Words of a PROC of a routine with `params` parameters.
inline constexpr int ProcInstructionLength(int params, bool has_result) {
    return 2 + params + (has_result ? 1 : 0);
}

// ---- code the executor rewrites while it runs -----------------------------

// The ENDFOR forms. FOR chooses one for its loop and writes it over the
// opcode of the loop's ENDFOR, which ends at FOR's exit target.
inline constexpr Opcode EndForOpcodes[] = {ENDFOR_GENERAL,  ENDFOR_INT_UP,  ENDFOR_UP,       ENDFOR_DOWN,
                                           ENDFOR_INT_DOWN, ENDFOR_INT_UP1, ENDFOR_INT_DOWN1};
static_assert(SameLength(EndForOpcodes));
inline constexpr int ENDFOR_WORDS = InstructionLength(ENDFOR_GENERAL);

constexpr bool IsEndFor(std::intptr_t op) {
    for (Opcode endfor : EndForOpcodes)
        if (op == endfor) return true;
    return false;
}

// Specialised forms that the executor writes over an instruction while it
// runs, numbered after the opcodes. The hand-over accepts no number past
// MAX_OPCODE, so they are never in IL handed over; listings show the IL as
// compiled, and the frame analysis and a routine's preparation at its first
// entry walk its code before any of it has run. Each form has the length of
// its opcode and tests what it relies on on every run.
//
//   op_ATOMS    + - * / on two AtomBlocks (and a divisor other than 0.0);
//               any other operand writes the opcode back and runs that
//   op_ATOMS_C  the same, followed by an ATOM_CHECK of the target, which the
//               form steps over since its target then holds an AtomBlock
//   op_IF       a comparison followed by an IF or WHILE testing its target,
//               whose branch it takes
//   op_AND_IF   the same with an SC1_AND_IF
//   RHS_SUBS_READ    RHS_SUBS or RHS_SUBS_CHECK t <- s[i] on its own
//   RHS_SUBS_NESTED  the same followed by the read t <- t[k]: both in one
//               step, without t holding s[i] between them, an atom element
//               copied into t's own AtomBlock; when either read
//               would fail, the first runs as RHS_SUBS_READ and the second
//               after it (the code keeps both, and a jump to the second)
//   ASSIGN_OP_SUBS_ATOMS, PASSIGN_OP_SUBS_ATOMS
//               the fetch of x[i] op= e whose operation is + - * / of the
//               element and e: fetch, operation and element store in one
//               step when x is an unshared sequence, i in range, the element
//               and e AtomBlocks (and a divisor other than 0.0); anything
//               else writes the fetch back and runs the three
//   LHS_SUBS1_PLAIN  LHS_SUBS1 on its own
//   LHS_SUBS1_OP_ATOMS, LHS_SUBS1_OP2_ATOMS, LHS_SUBS1_READ_OP2_ATOMS
//               LHS_SUBS1 x i p c starting x[i][j] op= e, x[i][j] op= a op2 b
//               (op2 a + - * / right before the fetch, into e) or the same
//               with a or b a nested read y[k][m] right before that, op a
//               + - * /: the whole statement in one step, writing neither p
//               (a sequence in it let go of) nor e nor the read's
//               temporary, when x and x[i] are unshared sequences, i and j
//               (k and m) in range, x[i][j], e (a and b) AtomBlocks and a
//               divisor other than 0.0; anything else runs LHS_SUBS1_PLAIN
//               and the instructions after it, and operands e, a or b that
//               are no AtomBlocks write LHS_SUBS1_PLAIN over the form
//   PROC_1 .. PROC_3  PROC of a routine of 1, 2 or 3 parameters, its
//               arguments copied in straight-line code; written over each
//               such PROC of a routine's code when the routine is prepared
//               at its first entry (executor/frames.cpp)
//   RETURNF_MOVE  RETURNF of a word of the routine's own frame (a
//               parameter, private or temporary): the value moves out of the
//               word, which is left NO_VALUE, so that no reference is taken
//               for the result and none let go with the frame; written like
//               the PROC forms
//   RETURNF_1 .. RETURNF_3  RETURNF_MOVE of a routine whose first 1, 2 or 3
//               parameters are integers checked as it starts, which need
//               no test for a reference when they are restored or let go
//   PROC_1_SELF .. PROC_3_SELF  a PROC form of a routine's call of itself
//               after which none of its temporaries is read before it is
//               written: a recursive entry there saves only the privates;
//               written over such calls at the hand-over (executor/frames.cpp)
//   PLUS_IC .. FLOOR_DIV_IC, PLUS_READ, MINUS_READ  integer arithmetic
//               followed by an INTEGER_CHECK of its target, or by the read
//               of s[t] into its target t; written like the PROC forms
//               (executor/prepared_forms.h)
//   op_IF_T, op_AND_IF_T  the _IF and _AND_IF forms of a comparison into a
//               temporary whose branch no jump lands on: the temporary is
//               not written; written like the PROC forms
#define VORLAN_EXECUTOR_FORM_TABLE(FORM)                                      \
    FORM(PLUS_ATOMS) FORM(PLUS_ATOMS_C) FORM(MINUS_ATOMS) FORM(MINUS_ATOMS_C) \
    FORM(MULTIPLY_ATOMS) FORM(MULTIPLY_ATOMS_C) FORM(DIVIDE_ATOMS) FORM(DIVIDE_ATOMS_C) \
    FORM(LESS_IF) FORM(LESS_AND_IF) FORM(GREATEREQ_IF) FORM(GREATEREQ_AND_IF)            \
    FORM(EQUALS_IF) FORM(EQUALS_AND_IF) FORM(NOTEQ_IF) FORM(NOTEQ_AND_IF)                \
    FORM(LESSEQ_IF) FORM(LESSEQ_AND_IF) FORM(GREATER_IF) FORM(GREATER_AND_IF)            \
    FORM(RHS_SUBS_READ) FORM(RHS_SUBS_NESTED)                                            \
    FORM(ASSIGN_OP_SUBS_ATOMS) FORM(PASSIGN_OP_SUBS_ATOMS)                               \
    FORM(LHS_SUBS1_PLAIN) FORM(LHS_SUBS1_OP_ATOMS) FORM(LHS_SUBS1_OP2_ATOMS)             \
    FORM(LHS_SUBS1_READ_OP2_ATOMS)                                                       \
    FORM(PROC_1) FORM(PROC_2) FORM(PROC_3) FORM(RETURNF_1) FORM(RETURNF_2) FORM(RETURNF_3) \
    FORM(PROC_1_SELF) FORM(PROC_2_SELF) FORM(PROC_3_SELF)                                \
    FORM(PLUS_IC) FORM(MINUS_IC) FORM(MULTIPLY_IC) FORM(REMAINDER_IC) FORM(FLOOR_DIV_IC)  \
    FORM(PLUS_READ) FORM(MINUS_READ)                                                      \
    FORM(LESS_IF_T) FORM(LESS_AND_IF_T) FORM(GREATEREQ_IF_T) FORM(GREATEREQ_AND_IF_T)    \
    FORM(EQUALS_IF_T) FORM(EQUALS_AND_IF_T) FORM(NOTEQ_IF_T) FORM(NOTEQ_AND_IF_T)        \
    FORM(LESSEQ_IF_T) FORM(LESSEQ_AND_IF_T) FORM(GREATER_IF_T) FORM(GREATER_AND_IF_T)    \
    FORM(RETURNF_MOVE)

enum ExecutorForm : int {
    BEFORE_EXECUTOR_FORMS = MAX_OPCODE,
#define VORLAN_EXECUTOR_FORM_ENUM(name) name,
    VORLAN_EXECUTOR_FORM_TABLE(VORLAN_EXECUTOR_FORM_ENUM)
#undef VORLAN_EXECUTOR_FORM_ENUM
    AFTER_EXECUTOR_FORMS
};
inline constexpr int MAX_EXECUTOR_FORM = AFTER_EXECUTOR_FORMS - 1;

// An operator assignment x[i] op= e is a fetch (ASSIGN_OP_SUBS, or
// PASSIGN_OP_SUBS through a pointer) into a temporary, the operation, and an
// element store; x[i..j] op= e the same with ASSIGN_OP_SLICE or
// PASSIGN_OP_SLICE and a slice store. Each operation the parser gives, and
// each cheaper form the emitter writes for it, has OP_ASSIGN_OPERATION_WORDS
// words. The fetch copies its first operand into the store's first operand,
// whose instruction starts OP_ASSIGN_SUBS_STORE or OP_ASSIGN_SLICE_STORE words
// after the fetch's.
inline constexpr int OP_ASSIGN_OPERATION_WORDS = InstructionLength(PLUS);
static_assert(SameLength({PLUS, MINUS, MULTIPLY, DIVIDE, CONCAT, PLUS1, DIV2}));
static_assert(SameLength({ASSIGN_OP_SUBS, PASSIGN_OP_SUBS}) && SameLength({ASSIGN_OP_SLICE, PASSIGN_OP_SLICE}));
inline constexpr int OP_ASSIGN_SUBS_STORE = InstructionLength(ASSIGN_OP_SUBS) + OP_ASSIGN_OPERATION_WORDS;
inline constexpr int OP_ASSIGN_SLICE_STORE = InstructionLength(ASSIGN_OP_SLICE) + OP_ASSIGN_OPERATION_WORDS;
inline constexpr Opcode OpAssignSubsStores[] = {ASSIGN_SUBS, ASSIGN_SUBS_CHECK, ASSIGN_SUBS_I, PASSIGN_SUBS};
inline constexpr Opcode OpAssignSliceStores[] = {ASSIGN_SLICE, PASSIGN_SLICE};

// ---- walking the IL -------------------------------------------------------
//
// The one walker of IL: the hand-over's conversion, the frame analysis, the
// IL listing and the compiler fuzzer's check all step through code with it.
// Positions are the caller's: the compiler's code and the hand-over count
// from 1 after the count word, converted code from 0.

// One instruction, as the walker hands it over.
struct Instruction {
    std::int32_t at;              // position of the opcode word
    std::intptr_t op;             // the opcode word
    const OperandLayout* layout;  // nullptr when `op` is no opcode number
    std::int32_t trailing;        // S words after the leading ones (Proc, Counted)

    bool known() const { return layout != nullptr; }
    LayoutForm form() const { return layout->form; }
    // Words, opcode word included; 1 for an unknown opcode.
    std::int32_t length() const { return known() ? 1 + layout->leading + trailing : 1; }
    // The kind letter of operand word k, 1 <= k < length().
    char kind(std::int32_t k) const { return k <= layout->leading ? layout->operands[k - 1] : 'S'; }
};

// Calls visit(instruction) for each instruction of `code` (anything
// indexable by position) from position `first` on while one starts before
// `end`; a visit that returns false ends the walk there. Returns the
// position the walk ended at.
//
// A PROC and a Counted instruction have as many words as their leading word
// says, and what it says depends on the caller's records. The walker asks
// lead(instruction) for it: the called routine's operand count (one per
// parameter, one for a result unless it is a procedure) for PROC, n for a
// Counted form. That is where a caller checks the leading word.
template <typename Code, typename Lead, typename Visit>
std::int32_t WalkInstructions(const Code& code, std::int32_t first, std::int32_t end, Lead&& lead, Visit&& visit) {
    std::int32_t at = first;
    while (at < end) {
        Instruction in{at, std::intptr_t(code[at]), nullptr, 0};
        if (in.op >= 1 && in.op <= MAX_OPCODE) {
            in.layout = &OpcodeLayouts[std::size_t(in.op)];
            if (in.layout->form == LayoutForm::Proc) in.trailing = std::int32_t(lead(in));
            else if (in.layout->form == LayoutForm::Counted) in.trailing = CountedSymbols(std::int32_t(lead(in)));
            if (in.trailing < 0) in.trailing = 0;
        }
        if constexpr (std::is_same_v<decltype(visit(in)), bool>) {
            if (!visit(in)) return at;
        } else {
            visit(in);
        }
        at += in.length();
    }
    return at;
}
