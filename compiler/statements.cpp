// Statements: assignment, if, while, for, exit, return, procedure calls and
// `?`. Each reads its keywords and expressions, emits its code and patches
// its forward jumps when its end is reached.
#include "compiler/emitter.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "frontend/compile_errors.h"
#include "frontend/name_tables.h"
#include "frontend/source_files.h"
#include "frontend/symbol_table.h"
#include "platform/cp866.h"

std::vector<int> IfEndJumps;
std::vector<int> ExitJumps;
int LoopDepth = 0;
bool SawReturnValue = false;

namespace {

// The assignment operators and the operation each op= form applies.
struct AssignOperatorRow {
    int token;
    int op;  // 0 for plain `=`
};
constexpr AssignOperatorRow AssignOperators[] = {
    {EQUALS, 0},
    {TK_PLUS_ASSIGN, PLUS},
    {TK_MINUS_ASSIGN, MINUS},
    {TK_MULTIPLY_ASSIGN, MULTIPLY},
    {TK_DIVIDE_ASSIGN, DIVIDE},
    {TK_CONCAT_ASSIGN, CONCAT},
};

// The operation of assignment token `kind`; message 69 for other tokens.
int AssignOperator(int kind) {
    for (const AssignOperatorRow& row : AssignOperators)
        if (row.token == kind) return row.op;
    ReportCompileError(MsgExpectedAssignOp);
}

bool IsTypeName(int type, TypeNameIndex english) {
    return type != 0 && (type == TypeNameSymbols[english] || type == TypeNameSymbols[english + 1]);
}

// The declared type of the parameter of user type routine t.
int TypeParameterType(int t) { return SymbolTable[SymbolTable[t].next].type; }

// The side effect of writing global or file-local v: one of 29 bits.
int WriteEffect(int v) { return 1 << (v % 29); }

// Reads the next token without consuming it.
int PeekToken() {
    Token t = GetToken();
    UngetToken(t);
    return t.kind;
}

void PatchJumpsFrom(std::vector<int>& jumps, std::size_t base, int target) {
    for (std::size_t i = base; i < jumps.size(); i++) PatchJump(jumps[i], target);
    jumps.resize(base);
}

// The condition of if / elsif / while, up to its closing keyword, which it
// leaves unread: `and` / `or` compile with short-circuit jumps here.
void ParseCondition() {
    ShortCircuitDepth++;
    ShortCircuitSeen = false;
    LastScKind = 0;
    Expr();
    ShortCircuitSeen = false;  // the code after the condition always runs
}

// Finishes a short-circuited condition: the last SC1 of an `or` chain jumps
// straight into the body, the last SC1 of an `and` chain to the false
// target. Returns the jump word of the SC1_AND_IF, which the caller points
// at its false target, or 0.
int FinishShortCircuit() {
    // The SC1 opcode is three words before its jump word.
    if (LastScKind == OR) {
        PatchJump(LastScPatch - 3, SC1_OR_IF);
        PatchJump(LastScPatch, CodeLength() + 1);
    } else if (LastScKind == AND) {
        PatchJump(LastScPatch - 3, SC1_AND_IF);
        return LastScPatch;
    }
    return 0;
}

// The statement parsers, by the token that starts their statement.
struct StatementRow {
    int token;
    StatementParser parse;
};
constexpr StatementRow Statements[] = {
    {IF, [](Token) { ParseIf(); }},
    {FOR, [](Token) { ParseFor(); }},
    {TK_PROC_NAME, ParseProcCall},
    {TK_QUAL_PROC, ParseProcCall},
    {WHILE, [](Token) { ParseWhile(); }},
    {EXIT, [](Token) { ParseExit(); }},
    {TK_RETURN, [](Token) { ParseReturn(); }},
    {TK_VARIABLE, ParseAssignment},
    {TK_QUAL_VARIABLE, ParseAssignment},
    {TK_QUESTION, [](Token) { ParsePrintShortcut(); }},
};

}  // namespace

StatementParser FindStatementParser(int kind) {
    for (const StatementRow& row : Statements)
        if (row.token == kind) return row.parse;
    return nullptr;
}

void Statement_list() {
    NestingLevel level;
    BlockDepth++;
    for (;;) {
        Token t = GetToken();
        StatementParser parse = FindStatementParser(t.kind);
        if (parse == nullptr) {
            UngetToken(t);
            BlockDepth--;
            DropInitMarks();
            return;
        }
        BeginSourceLine(true);
        parse(t);
    }
}

void DropInitMarks() {
    while (!InitMarkStack.empty() && SymbolTable[InitMarkStack.back()].init_level > BlockDepth) {
        SymbolTable[InitMarkStack.back()].init_level = -1;
        InitMarkStack.pop_back();
    }
}

void WarnUnreachable(int code, const char* text) {
    if (code == TK_END || code == ELSE || code == TK_ELSIF || code == TK_EOF) return;
    AddWarning(MsgUnreachable, ShortFileName(SourceFileNames[ActiveFileIndex - 1]), FileLineNo,
               text);
}

void EmitTypeCheck(int v) {
    int t = SymbolTable[v].type;
    if (t == 0 || IsTypeName(t, TYPE_OBJECT)) return;
    bool builtin = SymbolTable[t].scope == SCOPE_PREDEFINED;
    int over = builtin ? t : TypeParameterType(t);  // the built-in type the check rests on
    OpArg1 = v;
    if (!TypeCheckOn) {
        if (IsTypeName(over, TYPE_SEQUENCE))
            EmitInstruction(SEQUENCE_CHECK);
        else if (IsTypeName(over, TYPE_INTEGER))
            EmitInstruction(INTEGER_CHECK);
        return;
    }
    if (builtin) {
        if (IsTypeName(t, TYPE_INTEGER))
            EmitInstruction(INTEGER_CHECK);
        else if (IsTypeName(t, TYPE_SEQUENCE))
            EmitInstruction(SEQUENCE_CHECK);
        else if (IsTypeName(t, TYPE_ATOM))
            EmitInstruction(ATOM_CHECK);
        return;
    }
    if (IsTypeName(over, TYPE_INTEGER)) EmitInstruction(INTEGER_CHECK);
    EmitOperand(v);
    OpArg1 = t;
    EmitInstruction(PROC);
    EmitInstruction(TYPE_CHECK);
}

void ParseAssignment(Token tok) {
    int v = tok.symbol;
    AssignTarget = v;
    CheckDeclared(v);
    SymbolEntry& target = SymbolTable[v];
    if (target.scope == SCOPE_LOOP_IN_ROUTINE || target.scope == SCOPE_LOOP_AT_TOP)
        ReportCompileError(MsgAssignLoopVariable);
    if (target.mode == MODE_CONSTANT) ReportCompileError(MsgAssignConstant);
    if (target.scope == SCOPE_LOCAL || target.scope == SCOPE_GLOBAL)
        SymbolTable[CurrentRoutine].effects |= WriteEffect(v);

    SymbolTable[v].usage |= USAGE_WRITTEN;
    Token t = GetToken();
    CallEffects = 0;
    EmitOperand(v);
    DollarStack.push_back(v);
    int subs = 0;
    bool slice = false;
    int lhsSubs1 = 0;  // position of the LHS_SUBS1 opcode
    while (t.kind == TK_LBRACKET) {
        if (PointerTargetMode) {
            // Second or later subscript: fetch a pointer to the element.
            DollarStack.pop_back();
            if (subs == 1) {
                lhsSubs1 = CodeLength() + 1;
                EmitInstruction(LHS_SUBS1);
            } else {
                EmitInstruction(LHS_SUBS);
            }
        }
        if (subs == 0) EmitInitCheck(v, true);
        Expr();
        subs++;
        t = GetToken();
        if (t.kind == TK_DOTDOT) {
            Expr();
            ExpectToken(TK_RBRACKET);
            t = GetToken();
            slice = true;
            break;
        }
        UngetToken(t);
        ExpectToken(TK_RBRACKET);
        t = GetToken();
        PointerTargetMode = true;
    }
    PointerTargetMode = false;
    int op = AssignOperator(t.kind);

    if (subs > 0) {
        FactorCount = 0;
        TargetSubsDepth = -1;
        Expr();
        // The element store goes through a pointer into v; v needs its own
        // copy first when the right-hand side may have shared v's value:
        // through a call that writes v, or by being v with fewer subscripts.
        bool copy = subs >= 2 &&
                    ((SymbolTable[v].scope != SCOPE_PRIVATE && (CallEffects & WriteEffect(v))) ||
                     (FactorCount == 1 && TargetSubsDepth >= 0 && TargetSubsDepth < subs));
        if (copy) PatchJump(lhsSubs1, LHS_SUBS1_COPY);
        bool nested = subs > 1;
        if (slice) {
            if (op != 0) {
                EmitInstruction(nested ? PASSIGN_OP_SLICE : ASSIGN_OP_SLICE);
                EmitInstruction(op);
            }
            EmitInstruction(nested ? PASSIGN_SLICE : ASSIGN_SLICE);
        } else if (op == 0) {
            EmitInstruction(nested ? PASSIGN_SUBS : ASSIGN_SUBS);
        } else {
            EmitInstruction(nested ? PASSIGN_OP_SUBS : ASSIGN_OP_SUBS);
            EmitInstruction(op);
            EmitInstruction(nested ? PASSIGN_SUBS : ASSIGN_SUBS2);
        }
        if (nested) {
            if (copy) {
                EmitOperand(v);
                EmitOperand(CopyTemp);
                EmitInstruction(ASSIGN);
            } else {
                FreeTemp(CopyTemp);
            }
        }
        if (TypeCheckOn && !IsTypeName(SymbolTable[v].type, TYPE_SEQUENCE)) EmitTypeCheck(v);
    } else {
        if (op == 0) {
            Expr();
            EmitInitCheck(v, false);
        } else {
            EmitInitCheck(v, true);
            SymbolTable[v].usage |= USAGE_READ;
            EmitOperand(v);
            Expr();
            EmitInstruction(op);
        }
        EmitInstruction(ASSIGN);
        EmitTypeCheck(v);
    }

    DollarStack.pop_back();
    if (TraceOn) {
        EmitInstruction(DISPLAY_VAR);
        EmitWord(v);
    }
}

void ParseIf() {
    std::size_t base = IfEndJumps.size();
    int falseJump = 0;
    int falseJump2 = 0;
    // The condition and branch of `if` and of each `elsif`. An elsif
    // condition runs only when the conditions before it failed, so what it
    // proves initialized holds for its own branch only: it is parsed one
    // block deeper, and its marks end with the branch.
    auto parseBranch = [&](bool elsif) {
        BlockDepth += elsif;
        ParseCondition();
        BlockDepth -= elsif;
        EmitInstruction(IF);
        falseJump = CodeLength() + 1;
        EmitForwardJump();
        falseJump2 = FinishShortCircuit();
        ShortCircuitDepth--;
        ExpectToken(TK_THEN);
        Statement_list();
    };
    // The end of a branch: an ELSE to the end of the statement.
    auto closeBranch = [&] {
        EmitInstruction(ELSE);
        IfEndJumps.push_back(CodeLength() + 1);
        EmitForwardJump();
    };
    // The previous condition's false jumps land here.
    auto patchFalseJumps = [&] {
        PatchJump(falseJump, CodeLength() + 1);
        if (falseJump2 != 0) PatchJump(falseJump2, CodeLength() + 1);
    };

    parseBranch(false);
    Token t = GetToken();
    while (t.kind == TK_ELSIF) {
        closeBranch();
        patchFalseJumps();
        BeginSourceLine(true);
        parseBranch(true);
        t = GetToken();
    }
    if (t.kind == ELSE) {
        BeginSourceLine(false);
        closeBranch();
        patchFalseJumps();
        Statement_list();
    } else {
        UngetToken(t);
        patchFalseJumps();
    }
    ExpectToken(TK_END);
    ExpectToken(IF);
    PatchJumpsFrom(IfEndJumps, base, CodeLength() + 1);
}

void ParseWhile() {
    int top = CodeLength() + 1;
    ParseCondition();
    ExpectToken(TK_DO);
    WhileAlwaysTrue = false;
    EmitInstruction(WHILE);
    ShortCircuitDepth--;
    int exitJump = 0;
    if (!WhileAlwaysTrue) {
        exitJump = CodeLength() + 1;
        EmitForwardJump();
    }
    LoopDepth++;
    std::size_t base = ExitJumps.size();
    if (int andJump = FinishShortCircuit(); andJump != 0) ExitJumps.push_back(andJump);

    Statement_list();
    ExpectToken(TK_END);
    ExpectToken(WHILE);
    BeginSourceLine(true);
    EmitInstruction(ENDWHILE);
    EmitWord(top);
    LoopDepth--;
    if (exitJump != 0) PatchJump(exitJump, CodeLength() + 1);
    PatchJumpsFrom(ExitJumps, base, CodeLength() + 1);
}

void ParseFor() {
    Token name = GetToken();
    if (!IsDeclarableName(name.kind)) ReportCompileError(MsgLoopVariableExpected);
    int v = name.symbol;

    ExpectToken(EQUALS);
    Expr();
    ExpectToken(TK_TO);
    std::size_t base = ExitJumps.size();
    LoopDepth++;
    Expr();
    Token t = GetToken();
    bool by = t.kind == TK_BY;
    if (by) {
        Expr();
    } else {
        UngetToken(t);
        EmitOperand(NewIntegerLiteral(1));
    }

    int object = TypeNameSymbols[TYPE_OBJECT];
    if (CurrentRoutine == TopLevelRoutine) {
        CheckNotRedefined(v);
        // A loop variable named like another file's global or a built-in
        // gets an entry of its own, which the loop's end hides again.
        if (SymbolTable[v].scope == SCOPE_GLOBAL || SymbolTable[v].scope == SCOPE_PREDEFINED)
            v = ShadowSymbol(v, TK_VARIABLE);
        SymbolTable[v].scope = SCOPE_LOOP_AT_TOP;
        SymbolTable[v].type = object;
    } else {
        v = SetPS(v, object, PrivateCount);
        PrivateCount++;
        SymbolTable[v].scope = SCOPE_LOOP_IN_ROUTINE;
    }
    SymbolTable[v].usage |= USAGE_READ | USAGE_WRITTEN;

    OpArg1 = v;
    EmitInstruction(FOR);
    EmitWord(v);
    ExpectToken(TK_DO);
    int bodyJump = CodeLength() + 1;
    EmitWord(0);  // the loop's exit, patched below; no ELSE can be at its target
    if (TraceOn) {
        EmitInstruction(DISPLAY_VAR);
        EmitWord(v);
    }

    Statement_list();
    ExpectToken(TK_END);
    ExpectToken(FOR);
    BeginSourceLine(true);
    OpArg1 = v;
    OpArg2 = bodyJump + 1;
    EmitInstruction(by ? ENDFOR_GENERAL : ENDFOR_INT_UP1);
    PatchJump(bodyJump, CodeLength() + 1);
    PatchJumpsFrom(ExitJumps, base, CodeLength() + 1);
    LoopDepth--;
    if (TraceOn) {
        EmitInstruction(ERASE_SYMBOL);
        EmitWord(v);
    }
    UnhashSymbol(v);
}

void ParseExit() {
    if (LoopDepth == 0) ReportCompileError(MsgExitOutside);
    EmitInstruction(EXIT);
    ExitJumps.push_back(CodeLength() + 1);
    EmitForwardJump();
    WarnUnreachable(PeekToken(), "exit-выйти"_cp866);
}

void ParseReturn() {
    if (CurrentRoutine == TopLevelRoutine) ReportCompileError(MsgReturnOutside);
    if (TraceOn) {
        EmitInstruction(ERASE_PRIVATE_NAMES);
        EmitWord(CurrentRoutine);
    }
    if (SymbolTable[CurrentRoutine].token == TK_PROC_NAME) {
        EmitInstruction(RETURNP);
    } else {
        Expr();
        SawReturnValue = true;
        EmitInstruction(RETURNF);
    }
    WarnUnreachable(PeekToken(), "return-выдать"_cp866);
}

void ParseProcCall(Token tok) {
    int r = tok.symbol;
    ExpectToken(TK_LPAREN);
    SymbolTable[CurrentRoutine].effects |= SymbolTable[r].effects;
    ParseCallArguments(r);
    if (SymbolTable[r].scope == SCOPE_PREDEFINED) {
        int opcode = SymbolTable[r].opcode;
        EmitInstruction(opcode);
        if (opcode == ABORT) WarnUnreachable(PeekToken(), "abort()-прервать()"_cp866);
    } else {
        OpArg1 = r;
        EmitInstruction(PROC);
        if (TraceOn) EmitInstruction(UPDATE_GLOBALS);
    }
}

void ParsePrintShortcut() {
    EmitOperand(NewIntegerLiteral(1));  // the screen's file number
    Expr();
    EmitInstruction(QPRINT);
    SymbolTable[CurrentRoutine].effects |= EFFECTS_IO;
}
