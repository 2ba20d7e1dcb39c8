// Expressions: seven levels of recursive descent, each returning the first
// token it could not use, so that no level has to push tokens back.
//
//   7 Expr             and or xor (one level; short-circuit in conditions)
//   6 ParseComparison  < > <= >= = !=
//   5 ParseConcat      &  (a chain of k >= 2 is one CONCAT_N)
//   4 ParseSum         + -
//   3 ParseTerm        * /
//   2 ParseUnary       prefix - not +
//   1 ParseFactor      operands, calls, subscripts, slices, {lists}, $
#include <initializer_list>

#include "compiler/emitter.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "frontend/compile_errors.h"
#include "frontend/name_tables.h"
#include "frontend/source_files.h"
#include "frontend/symbol_table.h"
#include "platform/cp866.h"

int ShortCircuitDepth = 0;
bool ShortCircuitSeen = false;
int LastScKind = 0;
int LastScPatch = 0;
int FactorCount = 0;
int AssignTarget = 0;
int TargetSubsDepth = -1;
int CallEffects = 0;
std::vector<int> InitMarkStack;
int BlockDepth = 0;
int NestingDepth = 0;

// Not in the message catalogue: the nesting limit guards the host's stack.
static const MessagePair TooDeeplyNested = {
    "expressions or statements are nested too deeply",
    "выражения или операторы вложены слишком глубоко"_cp866,
};

NestingLevel::NestingLevel() {
    if (++NestingDepth > MaxNestingDepth) ReportCompileError(TooDeeplyNested);
}

namespace {

bool IsOneOf(int kind, std::initializer_list<int> kinds) {
    for (int k : kinds)
        if (k == kind) return true;
    return false;
}

// A two-operand level: `tighter` parses the operands, `ops` are the
// level's operators, emitted by their token code (which is their opcode).
template <typename Tighter>
Token ParseLeftAssociative(Tighter tighter, std::initializer_list<int> ops) {
    Token t = tighter();
    while (IsOneOf(t.kind, ops)) {
        int op = t.kind;
        t = tighter();
        EmitInstruction(op);
    }
    return t;
}

// ParseUnary consumes no following token; reading it makes the level
// above uniform with the others.
Token UnaryThenToken() {
    ParseUnary();
    return GetToken();
}

// Warning 65: a function call in a short-circuited condition may be skipped.
void WarnShortCircuitedCall(int r) {
    AddWarning(MsgMightBeShortCircuited, SourceFileNames[ActiveFileIndex - 1], FileLineNo,
               SymbolTable[r].name_text());
}

// A call of function or type r, after its name.
void ParseFunctionCall(int r) {
    SymbolEntry& routine = SymbolTable[r];
    int e = routine.effects;
    if (e != 0) {
        if (e == EFFECTS_ANYTHING || r > AssignTarget) CallEffects |= e;
        SymbolTable[CurrentRoutine].effects |= e;
        if (ShortCircuitDepth > 0 && ShortCircuitSeen && routine.token == TK_FUNC_NAME)
            WarnShortCircuitedCall(r);
    }
    ExpectToken(TK_LPAREN);
    ParseCallArguments(r);
    if (SymbolTable[r].scope == SCOPE_PREDEFINED) {
        EmitInstruction(SymbolTable[r].opcode);
    } else {
        OpArg1 = r;
        EmitInstruction(PROC);
        if (TraceOn) EmitInstruction(UPDATE_GLOBALS);
    }
}

// A variable s, possibly subscripted or sliced, after its name.
void ParseVariableFactor(int s) {
    CheckDeclared(s);
    SymbolTable[s].usage |= USAGE_READ;
    EmitInitCheck(s, true);
    EmitOperand(s);
    if (s == AssignTarget) TargetSubsDepth = 0;

    ShortCircuitDepth--;
    DollarStack.push_back(s);
    Token t = GetToken();
    while (t.kind == TK_LBRACKET) {
        if (TargetSubsDepth >= 0) TargetSubsDepth++;
        int savedFactors = FactorCount;
        int savedDepth = TargetSubsDepth;
        Expr();
        t = GetToken();
        if (t.kind == TK_DOTDOT) {
            // A slice ends the subscript chain.
            Expr();
            EmitInstruction(RHS_SLICE);
            ExpectToken(TK_RBRACKET);
            t = GetToken();
            break;
        }
        UngetToken(t);
        ExpectToken(TK_RBRACKET);
        DollarStack.pop_back();
        EmitInstruction(RHS_SUBS);  // pushes its result on DollarStack
        FactorCount = savedFactors;
        TargetSubsDepth = savedDepth;
        t = GetToken();
    }
    DollarStack.pop_back();
    UngetToken(t);
    ShortCircuitDepth++;
}

}  // namespace

void ExpectToken(int code) {
    Token t = GetToken();
    if (t.kind != code)
        ReportCompileError(MsgExpected, TokenDisplayName(code), TokenDisplayName(t.kind));
}

void CheckDeclared(int s) {
    const SymbolEntry& entry = SymbolTable[s];
    if (entry.scope == SCOPE_UNDEFINED) ReportCompileError(MsgNotDeclared, entry.name_text());
    if (entry.scope == SCOPE_MULTIPLY_DEFINED) {
        std::string text = FormatMessage(MsgNeedQualifier, entry.name_text(), entry.name_text());
        for (auto it = DuplicateGlobals.rbegin(); it != DuplicateGlobals.rend(); ++it)
            text += "    " + SourceFileNames[SymbolTable[*it].file_index - 1] + "\n";
        ReportCompileError(text);
    }
}

void ReportArgCount(int r, const char* only) {
    int count = SymbolTable[r].arg_count;
    const char* suffix = UiLanguage == 2 ? (count == 1 ? "а"_cp866 : "ов"_cp866)
                                         : (count == 1 ? "" : "s");
    ReportCompileError(MsgArgCount, SymbolTable[r].name_text(), only, count, suffix);
}

void EmitInitCheck(int s, bool isRead) {
    SymbolEntry& entry = SymbolTable[s];
    if (entry.mode != MODE_NORMAL) return;
    bool fileLevel = (entry.scope == SCOPE_LOCAL || entry.scope == SCOPE_GLOBAL) &&
                     entry.value == NoValueMark;
    bool local = entry.scope == SCOPE_PRIVATE &&
                 entry.var_no >= SymbolTable[CurrentRoutine].arg_count;
    if (!fileLevel && !local) return;
    if (entry.init_level != -1) return;
    if (isRead) {
        EmitInstruction(fileLevel ? GLOBAL_INIT_CHECK : PRIVATE_INIT_CHECK);
        EmitWord(s);
    }
    // A check that a short-circuit jump may skip proves nothing, also inside
    // the arguments of a call in the rest of the condition.
    if (ShortCircuitSeen) return;
    InitMarkStack.push_back(s);
    SymbolTable[s].init_level = BlockDepth;
}

void ParseCallArguments(int r) {
    int n = SymbolTable[r].arg_count;
    ShortCircuitDepth--;
    for (int i = 1; i <= n; i++) {
        Expr();
        if (i < n) {
            Token t = GetToken();
            if (t.kind != TK_COMMA) {
                if (t.kind == TK_RPAREN) ReportArgCount(r, "");
                UngetToken(t);
                ExpectToken(TK_COMMA);
            }
        }
    }
    Token t = GetToken();
    ShortCircuitDepth++;
    if (t.kind != TK_RPAREN) {
        if (t.kind == TK_COMMA) ReportArgCount(r, MessageText(MsgOnly));
        UngetToken(t);
        ExpectToken(TK_RPAREN);
    }
}

int ParseExprList() {
    Token t = GetToken();
    UngetToken(t);
    if (t.kind == TK_RBRACE) return 0;
    ShortCircuitDepth--;
    int n = 0;
    do {
        Expr();
        n++;
        t = GetToken();
    } while (t.kind == TK_COMMA);
    ShortCircuitDepth++;
    UngetToken(t);
    return n;
}

void ParseFactor() {
    FactorCount++;
    Token t = GetToken();
    switch (t.kind) {
    case TK_NUMBER:
    case TK_STRING:
        EmitOperand(t.symbol);
        break;
    case TK_VARIABLE:
    case TK_QUAL_VARIABLE:
        ParseVariableFactor(t.symbol);
        break;
    case TK_LPAREN:
        Expr();
        ExpectToken(TK_RPAREN);
        break;
    case TK_LBRACE:
        OpArg1 = ParseExprList();
        ExpectToken(TK_RBRACE);
        EmitInstruction(RIGHT_BRACE);
        break;
    case TK_DOLLAR:
        if (DollarStack.empty()) ReportCompileError(MsgDollarOutside);
        EmitInstruction(TK_DOLLAR);
        break;
    case TK_FUNC_NAME:
    case TK_TYPE_NAME:
    case TK_QUAL_FUNC:
    case TK_QUAL_TYPE:
        ParseFunctionCall(t.symbol);
        break;
    default:
        ReportCompileError(MsgExpectedExpression, TokenDisplayName(t.kind));
    }
}

void ParseUnary() {
    Token t = GetToken();
    switch (t.kind) {
    case MINUS:
        ParseFactor();
        EmitInstruction(UMINUS);
        break;
    case NOT:
        ParseFactor();
        EmitInstruction(NOT);
        break;
    case PLUS:
        ParseFactor();
        break;
    default:
        UngetToken(t);
        ParseFactor();
    }
}

Token ParseTerm() { return ParseLeftAssociative(UnaryThenToken, {MULTIPLY, DIVIDE}); }

Token ParseSum() { return ParseLeftAssociative(ParseTerm, {PLUS, MINUS}); }

Token ParseConcat() {
    int k = 0;
    Token t = ParseSum();
    while (t.kind == CONCAT) {
        k++;
        t = ParseSum();
    }
    if (k == 1) {
        EmitInstruction(CONCAT);
    } else if (k >= 2) {
        OpArg1 = k + 1;
        EmitInstruction(CONCAT_N);
    }
    return t;
}

Token ParseComparison() {
    return ParseLeftAssociative(ParseConcat, {LESS, GREATER, LESSEQ, GREATEREQ, EQUALS, NOTEQ});
}

// Inside if, elsif and while conditions (ShortCircuitDepth > 0) `and` and
// `or` jump over their right operand when the left one decides: SC1 tests
// the left operand and jumps to just after the right operand's code, SC2
// combines the two. When the condition ends right after the right operand
// (then / do), SC2_NULL makes that operand the condition itself, and the if
// and while parsers retarget the last SC1 at their own branch targets.
void Expr() {
    NestingLevel level;
    int op = 0;
    int patch = 0;
    Token t;
    for (;;) {
        if ((op == AND || op == OR) && ShortCircuitDepth > 0) {
            EmitInstruction(op == OR ? SC1_OR : SC1_AND);
            patch = CodeLength() + 1;
            EmitForwardJump();
            ShortCircuitSeen = true;
        }
        t = ParseComparison();
        if (op != 0) {
            if (op == XOR || ShortCircuitDepth <= 0) {
                EmitInstruction(op);
            } else {
                if (t.kind == TK_THEN || t.kind == TK_DO) {
                    LastScKind = op;
                    EmitInstruction(SC2_NULL);
                } else {
                    EmitInstruction(op == OR ? SC2_OR : SC2_AND);
                }
                PatchJump(patch, CodeLength() + 1);
            }
        }
        op = t.kind;
        if (op != AND && op != OR && op != XOR) break;
    }
    UngetToken(t);
    LastScPatch = patch;
}
