// The parser: expressions, statements, declarations and the top level.
//
// The parser never writes IL words for operations itself: it pushes operand
// symbols and calls the emitter (compiler/emitter.h), which chooses the
// concrete opcodes. Symbols are numbers into the symbol table
// (frontend/symbol_table.h); tokens come from the scanner (compiler/scanner.h).
// Every error ends the compilation through ReportCompileError.
#pragma once

#include <string>
#include <vector>

#include "frontend/tokens.h"

// ---- Top level and declarations (declarations.cpp) ----------------------

// Parses the main file and, through includes, every other file into the code
// of _toplevel_; returns at the end of the main file.
void ParseProgram();

// kind is TK_PROCEDURE, TK_FUNCTION or TK_TYPE; called after the keyword.
void ParseRoutine(int kind, bool isGlobal);

// One or more names after a type name (type = its symbol) or after
// `constant` (type = 0).
void ParseDeclarationList(int type, bool isGlobal);

// Private variables of the routine being compiled, after their type name.
void ParsePrivates(int type);

// with (on = 1) or without (on = 0), after the keyword.
void ParseWithOption(int on);

// The option word after with/without, read byte by byte from the line.
std::string ReadOptionWord();

// Makes s a private of the current routine with ordinal n and declared type
// `type`; returns the private's symbol (a new one when s had an outer meaning).
int SetPS(int s, int type, int n);

// Tokens that may name something being declared (a variable, constant,
// routine or loop variable): a new name may hide a variable, a routine or a
// type of an outer scope.
bool IsDeclarableName(int kind);

// A new entry with s's name at the head of s's hash chain, hiding s from
// lookups from here on. Returns its number.
int ShadowSymbol(int s, int token, int scope = 0, int var_no = 0, int type = 0);

// ---- Statements (statements.cpp) ----------------------------------------

// Parses statements until a token that does not start one; pushes it back.
void Statement_list();

void ParseAssignment(Token tok);  // tok: the target's name token
void ParseIf();                   // after `if`
void ParseWhile();                // after `while`
void ParseFor();                  // after `for`
void ParseExit();                 // after `exit`
void ParseReturn();               // after `return`
void ParsePrintShortcut();        // after `?`
void ParseProcCall(Token tok);    // tok: the procedure's name token

// The parser of the statement that starts with token `kind`, or nullptr.
// Every statement parser takes the statement's first token.
using StatementParser = void (*)(Token first);
StatementParser FindStatementParser(int kind);

// Emits the run-time type check of variable v after an assignment or at
// routine entry.
void EmitTypeCheck(int v);

// Warning 58 unless `code` ends the block; `text` is the bilingual word of
// the statement that cannot be passed ("return-выдать", ...).
void WarnUnreachable(int code, const char* text);

// Undoes the initialization marks of the block that has just ended.
void DropInitMarks();

// ---- Expressions (expressions.cpp) --------------------------------------

// Parses one expression; leaves its value symbol on OperandStack and pushes
// back the token that ended it.
void Expr();

// The two-operand levels return the first token they did not consume.
Token ParseComparison();
Token ParseConcat();
Token ParseSum();
Token ParseTerm();
void ParseUnary();
void ParseFactor();

// Comma-separated expressions before `}`; returns how many (0 for an
// immediately following `}`); the closing token is pushed back.
int ParseExprList();

// The arguments of routine r and the closing `)`.
void ParseCallArguments(int r);

// Reads a token; message 59 unless it has the expected code.
void ExpectToken(int code);

// Messages 60 (undeclared) and 61 (ambiguous global) for symbol s.
void CheckDeclared(int s);

// Message 62 for routine r; `only` is "" or the text of message 63.
[[noreturn]] void ReportArgCount(int r, const char* only);

// The run-time "not initialized" check before a read of s (isRead), and the
// compile-time mark that s is set in the current block.
void EmitInitCheck(int s, bool isRead);

// ---- Parser state (reset by ResetParser) --------------------------------

// Expressions and statement lists being parsed, one inside the other. The
// parser is recursive, so a program nested deeper than MaxNestingDepth is a
// compile error rather than an exhausted stack.
extern int NestingDepth;
inline constexpr int MaxNestingDepth = 1000;

// Counts one level of nesting for as long as it lives.
class NestingLevel {
public:
    NestingLevel();
    ~NestingLevel() { NestingDepth--; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

// Above 0: `and` / `or` compile with short-circuit jumps (if/elsif/while
// conditions); call arguments, subscripts and sequence lists subtract 1.
extern int ShortCircuitDepth;
extern bool ShortCircuitSeen;   // an SC1 was emitted in the current condition
extern int LastScKind;          // AND, OR or 0: the last Expr's SC kind
extern int LastScPatch;         // jump-word position of its last SC1
extern int FactorCount;         // ParseFactor calls of the right-hand side
extern int AssignTarget;        // the target of the last assignment parsed
extern int TargetSubsDepth;     // -1, or the subscripts of AssignTarget seen
extern int CallEffects;         // side effects of the right-hand side's calls

extern std::vector<int> InitMarkStack;  // symbols marked initialized
extern int BlockDepth;                  // statement lists being parsed

extern std::vector<int> IfEndJumps;  // jump words of ELSE instructions
extern std::vector<int> ExitJumps;   // jump words leaving the current loop
extern int LoopDepth;
extern bool SawReturnValue;          // a return with a value was parsed
extern int PrivateCount;             // privates of the current routine

// Program-wide profiling results handed to the executor.
extern int ProfileUsed;
extern int ProfileTimeUsed;
extern int ProfileSampleSize;

// DollarStack, PointerTargetMode, PointerTemp, CopyTemp, WhileAlwaysTrue and
// MaxFrameSize are shared with the emitter and declared in compiler/emitter.h.

// Puts the parser state back to its values at compiler start.
void ResetParser();
