// The IL emitter.
//
// The parser pushes operand symbols on OperandStack and calls EmitInstruction
// with an opcode (executor/opcodes.h) or TK_DOLLAR; EmitInstruction pops the
// operands it needs, chooses the concrete opcode, appends the instruction to
// CodeBuffer and pushes the result temporary when the operation has one. On
// the way it makes the compiler's inline optimisations: constant folding of
// unary minus, {…} and platform(); the cheap rewrites of x + 1, x * 2, x / 2,
// x ^ 2 and floor(a / b); retargeting the last result straight into an
// assignment's target; fusing a comparison with the jump that tests it; the
// integer-only *_I variants; and leaving out type checks that cannot fail.
//
// Code positions are 1-based: CodeBuffer[0] is the count word of the stored
// code and CodeBuffer[p] is the word at position p, so a jump word holds the
// index of the word to continue at, as the executor reads it.
//
// Symbols are numbers into SymbolTable (frontend/symbol_table.h);
// temporaries come from NewTemp. Every other opcode number ends the
// compilation with internal error 57.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "executor/opcodes.h"

// ---- result kinds --------------------------------------------------------

// What is known about an opcode's result, and the `usage` element of a
// temporary (RK_OBJECT when made by NewTemp, RK_INTEGER once marked).
enum ResultKind : int {
    RK_INTEGER = 1,
    RK_SEQUENCE = 3,
    RK_ATOM = 4,
    RK_OBJECT = 5,
};

// ResultKindTable[op], op = 1..168 (slot 0 unused).
extern const std::array<int, MAX_OPCODE + 1> ResultKindTable;

// ---- emitter state -------------------------------------------------------

// IL words of the routine being compiled; [0] is the count word (filled in
// when the code is stored), positions 1.. hold the instructions.
extern std::vector<std::int32_t> CodeBuffer;
// Per source line of the routine, counted from its first line: CodeLength()
// when that line's code began, -1 for a line without code; -2 closes it.
extern std::vector<std::int32_t> CodeLineIndex;
// Operand symbols shared by the parser and EmitInstruction.
extern std::vector<int> OperandStack;

// Opcode of the last EmitInstruction (the one finally chosen), or -1 after
// EmitOperand and after a routine switch.
extern int LastOp;
// 1 when the last instruction ends with a result temporary nothing has read.
extern int Retargetable;
// Extra arguments set by the parser before certain opcodes:
//   PROC: OpArg1 = routine;  RIGHT_BRACE, CONCAT_N: OpArg1 = element count;
//   INTEGER_CHECK, SEQUENCE_CHECK, ATOM_CHECK: OpArg1 = the variable;
//   FOR: OpArg1 = loop variable;  ENDFOR_*: OpArg1 = loop variable,
//   OpArg2 = loop-top position.
extern int OpArg1;
extern int OpArg2;
// Positions of jump words written by EmitForwardJump since the last ThreadJumps.
extern std::vector<int> ForwardJumpList;
// Set by WHILE when its condition is a nonzero constant and no test was
// written; the parser clears it before every WHILE.
extern bool WhileAlwaysTrue;
// Largest privates + temporaries of any routine so far (starts at 1); the
// parser raises it at the end of each routine.
extern int MaxFrameSize;

// Shared with the parser: the sequences whose subscripts are being compiled
// (innermost last; RHS_SUBS and the LHS_SUBS forms push their result), the
// nested-target assignment mode and its two temporaries.
extern std::vector<int> DollarStack;
extern bool PointerTargetMode;
extern int PointerTemp;
extern int CopyTemp;

// ---- interface -----------------------------------------------------------

// Compiler start: empties OperandStack and the emitter state, gives
// _toplevel_ (TopLevelRoutine, which must exist) an empty code list, an empty
// line index and first line 1, and makes CodeBuffer the top level's.
void InitEmitter();

// Emits one operation (an opcode of executor/opcodes.h, or TK_DOLLAR for $).
void EmitInstruction(int op);

// Pushes sym on OperandStack; LastOp = -1.
void EmitOperand(int sym);
// Appends one word to CodeBuffer.
void EmitWord(std::int32_t w);
// Appends a 0 jump word and records its position in ForwardJumpList.
void EmitForwardJump();
// CodeBuffer[pos] = w.
void PatchJump(int pos, std::int32_t w);
// Number of IL words written so far (the position of the last word).
int CodeLength();

// Stack operations. PopOperand frees a popped temporary, so the next NewTemp
// may hand it out again; KeepTemp an operand that must outlive that.
void PushOperand(int sym);
int PopOperand();
int TopOperand();

// No effect on a symbol that is not a temporary.
void KeepTemp(int sym);
void FreeTemp(int sym);
void MarkTempInteger(int sym);

// True when s is known at compile time to hold an integer: a normal variable
// declared `integer` (or of a user type over an `integer` parameter), a
// constant whose value is an integer or an integral atom in the integer
// range, or a temporary marked RK_INTEGER.
bool KnownInteger(int s);

// Replaces every recorded jump word that lands on ELSE, ENDWHILE or EXIT by
// that instruction's own target, then empties ForwardJumpList. Runs after
// every top-level statement and at the end of every routine.
void ThreadJumps();

// Starts the code of source line RunningLineNo: records its start in
// CodeLineIndex and, when emit is set and tracing or profiling is on, writes
// STARTLINE, RunningLineNo. Lines whose start is not a statement of their own
// (else, routine heads, constant declarations) pass emit = false.
void BeginSourceLine(bool emit);

// At the start of a routine declaration: stores the top level's CodeBuffer
// and CodeLineIndex in _toplevel_'s symbol and starts both empty.
void EnterRoutineCode();
// At the end of a routine: closes CodeLineIndex with -2, stores both lists
// in CurrentRoutine's symbol, reloads the top level's, and makes _toplevel_
// the current routine again.
void ReturnToTopLevelCode();
// Stores CodeBuffer (with its count word) and CodeLineIndex in routine r's
// symbol; the end of the program uses it for _toplevel_ after appending -2.
void StoreRoutineCode(int r);
