// The top level and the declarations that may appear there: variables and
// constants, procedures, functions and types with their parameters and
// privates, and the with / without options.
#include <algorithm>
#include <cctype>

#include "compiler/emitter.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "frontend/compile_errors.h"
#include "frontend/messages.h"
#include "frontend/source_files.h"
#include "frontend/symbol_table.h"
#include "platform/cp866.h"

int PrivateCount = 0;
int ProfileUsed = 0;
int ProfileTimeUsed = 0;
int ProfileSampleSize = 0;

namespace {

// Parameters and privates may also hide a namespace name.
bool IsPrivateName(int kind) { return IsDeclarableName(kind) || kind == TK_NAMESPACE; }

bool IsTypeToken(int kind) { return kind == TK_TYPE_NAME || kind == TK_QUAL_TYPE; }

// The token of the routine names a declaration keyword introduces.
int RoutineNameToken(int kind) {
    switch (kind) {
    case TK_PROCEDURE: return TK_PROC_NAME;
    case TK_FUNCTION: return TK_FUNC_NAME;
    default: return TK_TYPE_NAME;
    }
}

// The name token that must follow a declaration keyword; message `error`
// for anything else. Returns its symbol.
int ExpectDeclaredName(bool (*accepted)(int), int error) {
    Token t = GetToken();
    if (!accepted(t.kind)) ReportCompileError(error);
    return t.symbol;
}

// The routine elements of a routine being declared.
void StartRoutineEntry(int r, int kind, bool isGlobal) {
    ExtendToRoutine(r);  // code, line index, effects, temporaries 0 or empty
    SymbolEntry& routine = SymbolTable[r];
    routine.scope = isGlobal ? SCOPE_GLOBAL : SCOPE_LOCAL;
    routine.token = RoutineNameToken(kind);
    routine.first_line = RunningLineNo;
}

// The parameter list after `(`, up to and including `)`. Returns the
// parameters in order.
std::vector<int> ParseParameters() {
    std::vector<int> parameters;
    Token t = GetToken();
    if (t.kind == TK_RPAREN) return parameters;
    for (;;) {
        if (!IsTypeToken(t.kind)) {
            if (t.kind == TK_VARIABLE || t.kind == TK_QUAL_VARIABLE) CheckDeclared(t.symbol);
            ReportCompileError(MsgTypeExpected);
        }
        int type = t.symbol;
        int name = ExpectDeclaredName(IsPrivateName, MsgParameterExpected);
        int p = SetPS(name, type, PrivateCount);
        PrivateCount++;
        SymbolTable[p].usage = USAGE_WRITTEN;
        parameters.push_back(p);
        t = GetToken();
        if (t.kind == TK_RPAREN) return parameters;
        if (t.kind != TK_COMMA) ReportCompileError(MsgBadParameterList);
        t = GetToken();
        if (t.kind == TK_RPAREN) ReportCompileError(MsgParameterNotParen);
    }
}

// ---- with / without options ---------------------------------------------

void SetTypeCheck(int on) { TypeCheckOn = on; }
void SetTrace(int on) { TraceOn = on; }
void SetWarnings(int on) { WarningsOn = on; }

void SetProfile(int on) {
    ProfileOn = on;
    if (on) ProfileUsed = 1;
}

// Time profiling does not exist in this build: only `without` is accepted.
void SetProfileTime(int on) {
    if (on) ReportCompileError(MsgNotSupported, "profile_time-проф_вр"_cp866, MessageText(MsgPlatformName));
    ProfileTimeOn = false;
}

struct OptionRow {
    const char* english;
    const char* russian;
    void (*set)(int on);
};
constexpr OptionRow Options[] = {
    {"type_check", "тип_про"_cp866, SetTypeCheck},
    {"profile", "проф_оп"_cp866, SetProfile},
    {"profile_time", "проф_вр"_cp866, SetProfileTime},
    {"trace", "трассир"_cp866, SetTrace},
    {"warning", "предупр"_cp866, SetWarnings},
};

bool IsOptionEnd(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 26; }

// ---- the top level --------------------------------------------------------

void ParseTopLevelStatement(StatementParser parse, Token t) {
    BeginSourceLine(true);
    parse(t);
    ThreadJumps();
}

void ParseConstants(bool isGlobal) {
    ParseDeclarationList(0, isGlobal);
    ThreadJumps();
}

void ParseGlobalDeclaration() {
    Token t = GetToken();
    switch (t.kind) {
    case TK_PROCEDURE:
    case TK_FUNCTION:
    case TK_TYPE:
        ParseRoutine(t.kind, true);
        return;
    case TK_CONSTANT:
        ParseConstants(true);
        return;
    case TK_TYPE_NAME:
        ParseDeclarationList(t.symbol, true);
        return;
    case TK_VARIABLE:
    case TK_QUAL_VARIABLE:
        CheckDeclared(t.symbol);
        [[fallthrough]];
    default:
        ReportCompileError(MsgGlobalFollowedBy);
    }
}

// Finishes the program: the top level's last instruction and its code.
void FinishProgram() {
    EmitInstruction(RETURNT);
    ThreadJumps();
    CodeLineIndex.push_back(-2);
    StoreRoutineCode(TopLevelRoutine);
}

// The top-level tokens that do not start a statement, or start one with a
// meaning of its own at the top level (return, exit). The end of a file is
// handled by ParseProgram itself.
struct TopLevelRow {
    int token;
    StatementParser parse;
};
constexpr TopLevelRow TopLevel[] = {
    {TK_RETURN, [](Token) { ParseReturn(); }},
    {EXIT, [](Token) { ReportCompileError(MsgExitAtTopLevel); }},
    {TK_PROCEDURE, [](Token t) { ParseRoutine(t.kind, false); }},
    {TK_FUNCTION, [](Token t) { ParseRoutine(t.kind, false); }},
    {TK_TYPE, [](Token t) { ParseRoutine(t.kind, false); }},
    {TK_CONSTANT, [](Token) { ParseConstants(false); }},
    {TK_TYPE_NAME, [](Token t) { ParseDeclarationList(t.symbol, false); }},
    {TK_QUAL_TYPE, [](Token t) { ParseDeclarationList(t.symbol, false); }},
    {TK_GLOBAL, [](Token) { ParseGlobalDeclaration(); }},
    {TK_INCLUDE, [](Token) { ParseIncludeStatement(); }},
    {TK_WITH, [](Token) { ParseWithOption(1); }},
    {TK_WITHOUT, [](Token) { ParseWithOption(0); }},
    {TK_FUNC_NAME, [](Token) { ReportCompileError(MsgFunctionResultUnused); }},
    {TK_QUAL_FUNC, [](Token) { ReportCompileError(MsgFunctionResultUnused); }},
    {TK_ILLEGAL, [](Token) { ReportCompileError(MsgIllegalCharacter); }},
};

// Puts constant s back at the head of its hash chain after its value. The
// token that ended the value was read while s was hidden: when it names s,
// the lookup made an undefined entry for it, which s replaces.
void ShowConstant(int s) {
    Token next = GetToken();
    if (next.kind == TK_VARIABLE && SymbolTable[next.symbol].scope == SCOPE_UNDEFINED &&
        SymbolTable[next.symbol].name == SymbolTable[s].name) {
        UnhashSymbol(next.symbol);
        next.symbol = s;
    }
    UngetToken(next);
    HashSymbol(s);
}

}  // namespace

bool IsDeclarableName(int kind) {
    return kind == TK_VARIABLE || kind == TK_FUNC_NAME || kind == TK_TYPE_NAME ||
           kind == TK_PROC_NAME;
}

int ShadowSymbol(int s, int token, int scope, int var_no, int type) {
    const int fresh = NewSymbol(SymbolTable[s].name, var_no, scope, token, type);
    HashSymbol(fresh);
    return fresh;
}

void ParseProgram() {
    CurrentRoutine = TopLevelRoutine;
    SymbolTable[TopLevelRoutine].routine_use = 1;
    for (;;) {
        Token t = GetToken();
        if (t.kind == TK_EOF) {
            if (PopIncludeFile() == 0) break;
            LoadNextLine();
            continue;
        }
        auto row = std::find_if(std::begin(TopLevel), std::end(TopLevel),
                                [&](const TopLevelRow& r) { return r.token == t.kind; });
        if (row != std::end(TopLevel)) {
            row->parse(t);
        } else if (StatementParser parse = FindStatementParser(t.kind)) {
            ParseTopLevelStatement(parse, t);
        } else {
            ReportCompileError(MsgUnknownCommand);
        }
    }
    FinishProgram();
}

void ParseDeclarationList(int type, bool isGlobal) {
    Token t;
    do {
        int s = ExpectDeclaredName(IsDeclarableName, MsgNameExpected);
        CheckNotRedefined(s);
        // A name that means another file's global or a built-in gets an entry
        // of its own, which hides the older meaning from here on.
        if (SymbolTable[s].scope == SCOPE_GLOBAL || SymbolTable[s].scope == SCOPE_PREDEFINED)
            s = ShadowSymbol(s, TK_VARIABLE);
        SymbolTable[s].scope = isGlobal ? SCOPE_GLOBAL : SCOPE_LOCAL;
        if (type != 0) {
            SymbolTable[s].mode = MODE_NORMAL;
            SymbolTable[s].type = type;
        } else {
            // The constant's own name is hidden while its value is parsed.
            SymbolTable[s].mode = MODE_CONSTANT;
            UnhashSymbol(s);
            ExpectToken(EQUALS);
            BeginSourceLine(false);
            EmitOperand(s);
            Expr();
            ShowConstant(s);
            SymbolTable[s].usage = USAGE_WRITTEN;
            EmitInstruction(ASSIGN);
        }
        t = GetToken();
    } while (t.kind == TK_COMMA);
    UngetToken(t);
}

void ParseRoutine(int kind, bool isGlobal) {
    EnterRoutineCode();
    int r = ExpectDeclaredName(IsDeclarableName, MsgNameExpected);
    CheckNotRedefined(r);
    int scope = SymbolTable[r].scope;
    if (scope == SCOPE_PREDEFINED) AddWarning(MsgBuiltinRedefined, SymbolTable[r].name_text());
    if (scope == SCOPE_PREDEFINED || scope == SCOPE_GLOBAL)
        r = ShadowSymbol(r, RoutineNameToken(kind));

    CurrentRoutine = r;
    TempCount = 0;
    StartRoutineEntry(r, kind, isGlobal);
    BeginSourceLine(false);
    ExpectToken(TK_LPAREN);
    PrivateCount = 0;
    std::vector<int> parameters = ParseParameters();
    SymbolTable[r].arg_count = PrivateCount;
    if (kind == TK_TYPE && PrivateCount != 1) ReportCompileError(MsgTypeOneParameter);

    Token t = GetToken();
    while (IsTypeToken(t.kind)) {
        ParsePrivates(t.symbol);
        t = GetToken();
    }

    // Entry code: the parameters' type checks, and the tracer's view.
    for (int p : parameters) EmitTypeCheck(p);
    if (TraceOn) {
        EmitInstruction(ERASE_PRIVATE_NAMES);
        EmitWord(r);
        for (int p : parameters) {
            EmitInstruction(DISPLAY_VAR);
            EmitWord(p);
        }
        EmitInstruction(UPDATE_GLOBALS);
    }

    UngetToken(t);
    SawReturnValue = false;
    Statement_list();
    ExpectToken(TK_END);
    EndRoutineScope();
    ExpectToken(kind);

    if (kind == TK_PROCEDURE) {
        BeginSourceLine(true);
        if (TraceOn) {
            EmitInstruction(ERASE_PRIVATE_NAMES);
            EmitWord(r);
        }
        EmitInstruction(RETURNP);
    } else {
        if (!SawReturnValue) ReportCompileError(kind == TK_FUNCTION ? MsgNoFunctionValue : MsgNoTypeValue);
        EmitInstruction(BADRETURNF);  // reached only when the body ends without a return
    }
    MaxFrameSize = std::max(MaxFrameSize, PrivateCount + TempCount);
    ThreadJumps();
    ReturnToTopLevelCode();
}

void ParsePrivates(int type) {
    Token t;
    do {
        int s = ExpectDeclaredName(IsPrivateName, MsgVariableExpected);
        SetPS(s, type, PrivateCount);
        PrivateCount++;
        t = GetToken();
    } while (t.kind == TK_COMMA);
    UngetToken(t);
}

int SetPS(int s, int type, int n) {
    SymbolEntry& entry = SymbolTable[s];
    switch (entry.scope) {
    case SCOPE_PRIVATE:
    case SCOPE_LOOP_IN_ROUTINE:
        CheckNotRedefined(s);
        return s;
    case SCOPE_UNDEFINED:
    case SCOPE_MULTIPLY_DEFINED:
        entry.scope = SCOPE_PRIVATE;
        entry.var_no = n;
        entry.type = type;
        return s;
    case SCOPE_LOCAL:
    case SCOPE_GLOBAL:
    case SCOPE_PREDEFINED:
        // The outer meaning is hidden inside the routine.
        return ShadowSymbol(s, TK_VARIABLE, SCOPE_PRIVATE, n, type);
    default:
        ReportInternalError(MsgSetPS);
    }
}

void ParseWithOption(int on) {
    std::string word = ReadOptionWord();
    for (const OptionRow& row : Options) {
        if (word == row.english || word == row.russian) {
            row.set(on);
            return;
        }
    }
    if (on && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) return;
    ReportCompileError(MsgUnknownOption);
}

std::string ReadOptionWord() {
    int c;
    do c = TakeChar(); while (c == ' ' || c == '\t');
    std::string word;
    while (!IsOptionEnd(c)) {
        word += static_cast<char>(c);
        c = TakeChar();
    }
    ScanPos--;  // the byte that ended the word is scanned again
    if (std::size_t dashes = word.find("--"); dashes != std::string::npos) {
        word.resize(dashes);
        if (c == ' ' || c == '\t') LoadNextLine();
    }
    return word;
}

void ResetParser() {
    NestingDepth = 0;
    ShortCircuitDepth = 0;
    ShortCircuitSeen = false;
    LastScKind = 0;
    LastScPatch = 0;
    FactorCount = 0;
    AssignTarget = 0;
    TargetSubsDepth = -1;
    CallEffects = 0;
    InitMarkStack.clear();
    BlockDepth = 0;
    IfEndJumps.clear();
    ExitJumps.clear();
    LoopDepth = 0;
    SawReturnValue = false;
    PrivateCount = 0;
    ProfileUsed = 0;
    ProfileTimeUsed = 0;
    ProfileSampleSize = 0;
}
