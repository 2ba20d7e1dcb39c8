// The IL emitter: operand stack, instruction shapes and the inline
// optimisations (see emitter.h).
#include "compiler/emitter.h"

#include <cmath>
#include <string_view>

#include "compiler/scanner.h"
#include "frontend/compile_errors.h"
#include "frontend/source_files.h"
#include "frontend/symbol_table.h"
#include "frontend/tokens.h"
#include "objects/arithmetic.h"
#include "objects/object.h"
#include "platform/host.h"

std::vector<std::int32_t> CodeBuffer{0};
std::vector<std::int32_t> CodeLineIndex;
std::vector<int> OperandStack;
int LastOp = -1;
int Retargetable = 0;
int OpArg1 = 0;
int OpArg2 = 0;
std::vector<int> ForwardJumpList;
bool WhileAlwaysTrue = false;
int MaxFrameSize = 1;
std::vector<int> DollarStack;
bool PointerTargetMode = false;
int PointerTemp = 0;
int CopyTemp = 0;

namespace {

// The result column of the opcode table as ResultKind values.
namespace result_kind {
constexpr int Object = RK_OBJECT;
constexpr int Integer = RK_INTEGER;
constexpr int Sequence = RK_SEQUENCE;
constexpr int Atom = RK_ATOM;
}  // namespace result_kind

// The plain instruction families (the shape column of the opcode table).
// Every opcode with a rule of its own is handled in EmitByRule.
enum class Shape : unsigned char {
    NoRule,         // the parser never asks for it
    Own,            // a rule of its own in EmitByRule
    Unary,          // x -> op x t
    UnaryInt,       // x -> op x t, t integer when x is
    Binary,         // y, x -> op x y t
    BinaryInt,      // y, x -> op x y t, t integer when both are
    Consume1,       // x -> op x
    Consume2,       // y, x -> op x y
    Consume3,       // z, y, x -> op x y z
    Nullary,        // -> op t
    Bare,           // -> op (the caller appends the operand words)
};

constexpr Shape ShapeTable[MAX_OPCODE + 1] = {
    Shape::NoRule,
#define VORLAN_EMITTER_SHAPE(number, name, layout, result, uses, shape, calls) Shape::shape,
    VORLAN_OPCODE_TABLE(VORLAN_EMITTER_SHAPE)
#undef VORLAN_EMITTER_SHAPE
};

// The words a plain family writes after the opcode word, as a layout.
constexpr const char* ShapeOperands(Shape shape) {
    switch (shape) {
    case Shape::Unary:
    case Shape::UnaryInt: return "SS";
    case Shape::Binary:
    case Shape::BinaryInt: return "SSS";
    case Shape::Consume1: return "S";
    case Shape::Consume2: return "SS";
    case Shape::Consume3: return "SSS";
    case Shape::Nullary: return "S";
    default: return nullptr;  // any layout
    }
}

constexpr bool ShapesFitLayouts() {
    for (int op = 1; op <= MAX_OPCODE; op++) {
        const char* operands = ShapeOperands(ShapeTable[op]);
        if (!operands) continue;
        const OperandLayout& layout = OpcodeLayouts[op];
        if (layout.form != LayoutForm::Fixed || std::string_view(layout.operands) != operands) return false;
    }
    return true;
}
static_assert(ShapesFitLayouts(), "each plain family writes its opcode's layout");

// Fused condition tests: comparison + IFW_OFFSET, or + IFW_I_OFFSET when
// both operands are known integers.
constexpr int IFW_OFFSET = LESS_IFW - LESS;
constexpr int IFW_I_OFFSET = LESS_IFW_I - LESS;
static_assert(GREATER_IFW == GREATER + IFW_OFFSET && GREATER_IFW_I == GREATER + IFW_I_OFFSET);
static_assert(SameLength({LESS, GREATEREQ, EQUALS, NOTEQ, LESSEQ, GREATER, LESS_IFW, GREATEREQ_IFW, EQUALS_IFW,
                          NOTEQ_IFW, LESSEQ_IFW, GREATER_IFW, LESS_IFW_I, GREATEREQ_IFW_I, EQUALS_IFW_I,
                          NOTEQ_IFW_I, LESSEQ_IFW_I, GREATER_IFW_I}) &&
              SameLength({NOT, NOT_IFW}));

// The line BeginSourceLine last began; 0 = none.
int LineLastBegun = 0;

// ---- symbols --------------------------------------------------------------

const SymbolEntry& Sym(int s) { return SymbolTable[s]; }

bool IsTemp(int s) { return s > 0 && Sym(s).mode == MODE_TEMPORARY; }
bool IsConstant(int s) { return Sym(s).mode == MODE_CONSTANT; }

// An integer, or an atom with an integral value inside the integer range.
bool IsIntegralValue(object v) {
    if (is_integer(v)) return true;
    if (!is_atom_block(v)) return false;
    double d = atom_value(v);
    return d == std::floor(d) && d >= INTEGER_MIN && d <= INTEGER_MAX;
}

bool IsIntegralConstant(int s) { return IsConstant(s) && IsIntegralValue(Sym(s).value); }

// An atom value known at compile time (NoValueMark is no value at all).
bool IsAtomValue(object v) { return v != NoValueMark && is_atom(v); }

bool IsConstantEqualTo(int s, int n) { return IsConstant(s) && Sym(s).value == n; }

// A normal variable declared `type`, or with a user type whose first
// parameter is declared `type`. Only the English type symbols count.
bool DeclaredAs(int s, TypeNameIndex type) {
    const SymbolEntry& e = Sym(s);
    if (e.mode != MODE_NORMAL || e.type == 0) return false;
    const int wanted = TypeNameSymbols[type];
    if (e.type == wanted) return true;
    const SymbolEntry& t = Sym(e.type);
    if (t.token != TK_TYPE_NAME || t.scope == SCOPE_PREDEFINED || t.next == 0) return false;
    return Sym(t.next).type == wanted;
}

// Whether subscripting s needs no test that it holds a sequence.
bool KnownSequence(int s, bool constants_count) {
    if (DeclaredAs(s, TYPE_SEQUENCE)) return true;
    return constants_count && IsConstant(s) && is_sequence(Sym(s).value);
}

// ---- writing ----------------------------------------------------------------

void EmitWords(std::initializer_list<std::int32_t> words) {
    CodeBuffer.insert(CodeBuffer.end(), words);
}

// Appends a new result temporary, pushes it and makes it retargetable.
int EmitResult(bool integer) {
    int t = NewTemp();
    if (integer) MarkTempInteger(t);
    EmitWord(t);
    PushOperand(t);
    Retargetable = 1;
    return t;
}

// The opcode word of the last instruction, which has `length` words.
std::int32_t& LastInstruction(int length) { return CodeBuffer[CodeLength() - length + 1]; }

int EmitUnary(int op, bool integer_operand_counts) {
    int x = PopOperand();
    bool integer = ResultKindTable[op] == RK_INTEGER || (integer_operand_counts && KnownInteger(x));
    EmitWords({op, x});
    EmitResult(integer);
    return op;
}

// op x y t, with x and y as written (the rewrites pass x twice).
int EmitBinaryWords(int op, int x, int y, bool integer) {
    EmitWords({op, x, y});
    EmitResult(integer || ResultKindTable[op] == RK_INTEGER);
    return op;
}

int EmitBinary(int op, bool integer_operands_count) {
    int y = PopOperand();
    int x = PopOperand();
    return EmitBinaryWords(op, x, y, integer_operands_count && KnownInteger(x) && KnownInteger(y));
}

// Pops n operands and writes them deepest first.
void EmitConsumed(int n) {
    const std::size_t first = OperandStack.size() - n;
    for (std::size_t k = first; k < OperandStack.size(); k++) EmitWord(OperandStack[k]);
    for (int k = 0; k < n; k++) PopOperand();
}

// ---- arithmetic rewrites and folding -------------------------------------

int EmitPlus() {
    int y = PopOperand();
    int x = PopOperand();
    if (IsConstantEqualTo(y, 1)) return EmitBinaryWords(PLUS1, x, 0, false);
    if (IsConstantEqualTo(x, 1)) return EmitBinaryWords(PLUS1, y, 0, false);
    return EmitBinaryWords(PLUS, x, y, false);
}

int EmitMultiply() {
    int y = PopOperand();
    int x = PopOperand();
    if (IsConstantEqualTo(y, 2)) return EmitBinaryWords(PLUS, x, x, false);
    if (IsConstantEqualTo(x, 2)) return EmitBinaryWords(PLUS, y, y, false);
    return EmitBinaryWords(MULTIPLY, x, y, false);
}

// DIVIDE by 2 and POWER of 2 have a cheaper form with one operand.
int EmitDivideOrPower(int op) {
    int y = PopOperand();
    int x = PopOperand();
    if (IsConstantEqualTo(y, 2)) {
        if (op == DIVIDE) return EmitBinaryWords(DIV2, x, 0, false);
        return EmitBinaryWords(MULTIPLY, x, x, false);
    }
    return EmitBinaryWords(op, x, y, false);
}

// floor(a / b) and floor(a / 2) turn the division just written into the
// flooring one; its temporary stays the result.
int EmitFloor() {
    if (LastOp != DIVIDE && LastOp != DIV2) return EmitUnary(FLOOR, true);
    int t = PopOperand();
    KeepTemp(t);
    static_assert(SameLength({DIVIDE, DIV2, FLOOR_DIV, FLOOR_DIV2}));
    std::int32_t& opcode = LastInstruction(FixedInstructionLength(LastOp));
    if (LastOp == DIVIDE) {
        opcode = FLOOR_DIV;
    } else {
        opcode = FLOOR_DIV2;
        if (KnownInteger(CodeBuffer[CodeLength() - 2])) MarkTempInteger(t);
    }
    PushOperand(t);
    Retargetable = 1;
    return opcode;
}

// Unary minus of a known constant becomes a literal.
int EmitUminus() {
    int x = TopOperand();
    object v = Sym(x).value;
    if (!IsConstant(x) || !IsAtomValue(v)) return EmitUnary(UMINUS, false);
    PopOperand();
    object negated = apply_unary(UMINUS, v);
    PushOperand(is_integer(negated) ? NewIntegerLiteral(negated) : NewAtomLiteral(negated));
    return UMINUS;
}

// ---- assignment -----------------------------------------------------------

// The integer variant of the retargeted instruction, or 0 when it has none.
// Each has the length of the instruction it replaces.
static_assert(SameLength({RHS_SUBS, RHS_SUBS_I, PLUS1, PLUS1_I, PLUS, PLUS_I, MINUS, MINUS_I}));
int IntegerVariant(int op) {
    switch (op) {
    case RHS_SUBS: return RHS_SUBS_I;
    case PLUS1: return PLUS1_I;
    case PLUS:
    case MINUS: {
        const int x = CodeBuffer[CodeLength() - 2];
        const int y = CodeBuffer[CodeLength() - 1];
        if (!KnownInteger(x) || !KnownInteger(y)) return 0;
        return op == PLUS ? PLUS_I : MINUS_I;
    }
    default: return 0;
    }
}

int EmitAssign() {
    int source = PopOperand();
    int target = PopOperand();
    int chosen;
    if (Retargetable == 1 && source == CodeBuffer.back()) {
        // The previous instruction stores straight into the target.
        chosen = LastOp;
        if (KnownInteger(target)) {
            if (int variant = IntegerVariant(LastOp)) {
                LastInstruction(FixedInstructionLength(LastOp)) = variant;
                chosen = variant;
            }
        }
        CodeBuffer.back() = target;
    } else {
        chosen = KnownInteger(source) && KnownInteger(target) ? ASSIGN_I : ASSIGN;
        EmitWords({chosen, source, target});
        if (IsConstant(source) && IsConstant(target)) {
            // A constant initialised from a known value: later folding sees it.
            object v = Sym(source).value;
            add_reference(v);
            release_object(SymbolTable[target].value);
            SymbolTable[target].value = v;
        }
    }
    Retargetable = 0;
    return chosen;
}

// Leaves out a type check after an assignment that cannot fail.
int EmitTypeCheckOp(int op) {
    const int v = OpArg1;
    bool needed = true;
    if (LastOp == ASSIGN) {
        const int source = CodeBuffer[CodeLength() - 1];
        const object value = Sym(source).value;
        switch (op) {
        case INTEGER_CHECK: needed = !KnownInteger(source); break;
        case SEQUENCE_CHECK: needed = !(IsConstant(source) && is_sequence(value)); break;
        default: needed = !((IsConstant(source) && IsAtomValue(value)) || KnownInteger(source));
        }
    } else if (LastOp >= 1 && LastOp <= MAX_OPCODE) {
        const int kind = ResultKindTable[LastOp];
        switch (op) {
        case INTEGER_CHECK: needed = kind != RK_INTEGER; break;
        case SEQUENCE_CHECK: needed = kind != RK_SEQUENCE; break;
        default: needed = kind != RK_INTEGER && kind != RK_ATOM;
        }
    }
    if (needed) EmitWords({op, v});
    Retargetable = 0;
    return op;
}

// ---- calls and sequences ----------------------------------------------------

int EmitProc() {
    const int r = OpArg1;
    const int n = Sym(r).arg_count;
    Retargetable = 0;
    const std::size_t first = OperandStack.size() - n;
    if (r == CurrentRoutine) {
        // A direct recursive call assigns the parameters in order, so an
        // argument that is a parameter or private already overwritten by then
        // is read from a copy.
        for (std::size_t k = first; k < OperandStack.size(); k++) {
            const int arg = OperandStack[k];
            const SymbolEntry& e = Sym(arg);
            if (e.mode == MODE_NORMAL && e.scope == SCOPE_PRIVATE && e.var_no < int(k) + 1) {
                int t = NewTemp();
                EmitWords({ASSIGN, arg, t});
                OperandStack[k] = t;
            }
        }
    }
    EmitWord(PROC);
    EmitWord(r);
    EmitConsumed(n);
    if (Sym(r).token != TK_PROC_NAME) EmitResult(false);
    return PROC;
}

int EmitRightBrace() {
    const int n = OpArg1;
    const std::size_t first = OperandStack.size() - n;
    bool constant = true;
    for (std::size_t k = first; k < OperandStack.size(); k++)
        constant = constant && IsIntegralConstant(OperandStack[k]);
    if (constant) {
        SequenceBlock* s = new_sequence(n);
        for (int k = 0; k < n; k++) {
            object v = Sym(OperandStack[first + k]).value;
            add_reference(v);
            elements(s)[k + 1] = v;
        }
        OperandStack.resize(first);
        PushOperand(NewStringLiteral(make_sequence(s)));
        Retargetable = 0;
        return RIGHT_BRACE;
    }
    if (n == 2) {
        EmitWord(RIGHT_BRACE_2);
    } else {
        EmitWords({RIGHT_BRACE, n});
    }
    for (int k = 0; k < n; k++) EmitWord(PopOperand());
    EmitResult(false);
    return n == 2 ? RIGHT_BRACE_2 : RIGHT_BRACE;
}

int EmitConcatN() {
    const int n = OpArg1;
    EmitWords({CONCAT_N, n});
    for (int k = 0; k < n; k++) EmitWord(PopOperand());
    EmitResult(false);
    return CONCAT_N;
}

int EmitRoutineId() {
    int x = PopOperand();
    EmitWords({ROUTINE_ID, CurrentRoutine, SymbolCount(), x, ActiveFileIndex});
    EmitResult(true);
    return ROUTINE_ID;
}

// ---- conditions and loops ---------------------------------------------------

int EmitCondition(int op) {
    int c = PopOperand();
    Retargetable = 0;
    if (LastOp >= LESS && LastOp <= NOT) {
        // The comparison itself tests and jumps; its result is not needed.
        // Its target word goes, and the jump word the caller appends takes
        // its place.
        CodeBuffer.pop_back();
        std::int32_t& opcode = LastInstruction(FixedInstructionLength(LastOp) - 1);
        if (LastOp == NOT) return opcode = NOT_IFW;
        const int x = CodeBuffer[CodeLength() - 1];
        const int y = CodeBuffer[CodeLength()];
        const bool integers = KnownInteger(x) && KnownInteger(y);
        return opcode = LastOp + (integers ? IFW_I_OFFSET : IFW_OFFSET);
    }
    if (op == WHILE && IsIntegralConstant(c) && is_true(Sym(c).value)) {
        WhileAlwaysTrue = true;
        return op;
    }
    EmitWords({op, c});
    return op;
}

// A step or limit held in an ordinary variable is frozen at loop entry.
int FreezeLoopBound(int s) {
    const SymbolEntry& e = Sym(s);
    const bool loop_variable = e.scope == SCOPE_LOOP_IN_ROUTINE || e.scope == SCOPE_LOOP_AT_TOP;
    if (e.mode != MODE_NORMAL || loop_variable) return s;
    int t = NewTemp();
    EmitWords({ASSIGN, s, t});
    return t;
}

int EmitFor() {
    const int v = OpArg1;
    int b = PopOperand();
    KeepTemp(b);
    const bool integer_b = KnownInteger(b);
    int step = FreezeLoopBound(b);
    int l = PopOperand();
    KeepTemp(l);
    const bool integer_l = KnownInteger(l);
    int limit = FreezeLoopBound(l);
    int a = PopOperand();
    int op = FOR;
    if (KnownInteger(a) && integer_l && integer_b) {
        SymbolTable[v].type = TypeNameSymbols[TYPE_INTEGER];
        op = FOR_I;
    }
    EmitWords({op, step, limit, a, CurrentRoutine});
    PushOperand(limit);
    PushOperand(step);
    Retargetable = 0;
    return op;
}

int EmitEndFor(int op) {
    int b = PopOperand();
    int l = PopOperand();
    EmitWords({op, OpArg2, l, OpArg1, b});
    Retargetable = 0;
    return op;
}

int EmitShortCircuit(int op) {
    if (op == SC1_AND || op == SC1_OR) {
        int x = PopOperand();
        EmitWords({op, x});
        EmitResult(false);
        Retargetable = 0;
        return op;
    }
    int y = PopOperand();
    if (op == SC2_NULL) {
        // The right operand is the whole condition; the SC1 temporary goes.
        KeepTemp(y);
        PopOperand();
        PushOperand(y);
        return op;
    }
    int t = PopOperand();
    KeepTemp(t);
    MarkTempInteger(t);
    EmitWords({op, y, t});
    PushOperand(t);
    Retargetable = 0;
    return op;
}

// ---- subscripts -------------------------------------------------------------

int EmitRhsSubs() {
    int i = PopOperand();
    int s = PopOperand();
    const int op = KnownSequence(s, true) ? RHS_SUBS : RHS_SUBS_CHECK;
    EmitWords({op, s, i});
    DollarStack.push_back(EmitResult(false));
    return op;
}

int EmitElementStore(int op) {
    int e = PopOperand();
    int i = PopOperand();
    int s = PopOperand();
    int chosen = op;
    if (op == ASSIGN_SUBS) {
        if (!KnownSequence(s, false)) {
            chosen = ASSIGN_SUBS_CHECK;
        } else if (KnownInteger(e)) {
            chosen = ASSIGN_SUBS_I;
        }
    }
    EmitWords({op == ASSIGN_SUBS2 ? ASSIGN_SUBS : chosen, s, i, e});
    Retargetable = 0;
    return chosen;
}

int EmitTargetSubs(int op) {
    int i = PopOperand();
    int p = PopOperand();
    EmitWords({op, p, i});
    if (op == LHS_SUBS) {
        KeepTemp(p);
        EmitWords({PointerTemp, 0});
        PushOperand(PointerTemp);
    } else {
        PointerTemp = NewTemp();
        EmitWord(PointerTemp);
        PushOperand(PointerTemp);
        CopyTemp = NewTemp();
        EmitWord(CopyTemp);
    }
    DollarStack.push_back(PointerTemp);
    Retargetable = 0;
    return op;
}

// x[i] op= e and x[lo..hi] op= e: fetch into t, leaving the operands for the
// operation and the store that follow. `bounds` is 1 for a subscript, 2 for
// a slice.
int EmitOpAssignFetch(int op, int bounds) {
    // The operands stay on the stack, and so in use; only e moves above t.
    const int e = OperandStack.back();
    OperandStack.pop_back();
    const std::size_t first = OperandStack.size() - (1 + bounds);
    EmitWord(op);
    for (std::size_t k = first; k < OperandStack.size(); k++) EmitWord(OperandStack[k]);
    int t = NewTemp();
    EmitWord(t);
    PushOperand(t);
    PushOperand(e);
    Retargetable = 0;
    return op;
}

int EmitSliceStore(int op) {
    EmitWord(op);
    EmitConsumed(4);
    Retargetable = 0;
    return op;
}

int EmitDollar() {
    const int op = PointerTargetMode && DollarStack.size() == 1 ? PLENGTH : LENGTH;
    EmitWords({op, DollarStack.back()});
    EmitResult(true);
    Retargetable = 0;
    return op;
}

// ---- dispatch ---------------------------------------------------------------

// Emits op by its rule and returns the opcode finally chosen.
int EmitByRule(int op) {
    switch (op) {
    case TK_DOLLAR: return EmitDollar();
    case PLUS: return EmitPlus();
    case MULTIPLY: return EmitMultiply();
    case DIVIDE:
    case POWER: return EmitDivideOrPower(op);
    case FLOOR: return EmitFloor();
    case UMINUS: return EmitUminus();
    case PLATFORM: PushOperand(NewIntegerLiteral(PlatformSettings.platform_code)); return op;
    case ASSIGN: return EmitAssign();
    case INTEGER_CHECK:
    case SEQUENCE_CHECK:
    case ATOM_CHECK: return EmitTypeCheckOp(op);
    case PROC: return EmitProc();
    case RIGHT_BRACE: return EmitRightBrace();
    case CONCAT_N: return EmitConcatN();
    case ROUTINE_ID: return EmitRoutineId();
    case RHS_SLICE:
        EmitWord(RHS_SLICE);
        EmitConsumed(3);
        EmitResult(false);
        return op;
    case RETURNF: {
        int x = PopOperand();
        EmitWords({op, CurrentRoutine, x});
        break;
    }
    case RETURNP: EmitWords({op, CurrentRoutine}); break;
    case RETURNT: EmitWord(op); break;
    case TYPE_CHECK:
        PopOperand();
        EmitWord(op);
        break;
    case TRACE: {
        int x = PopOperand();
        if (TraceOn) EmitWords({op, x});
        break;
    }
    case IF:
    case WHILE: return EmitCondition(op);
    case FOR: return EmitFor();
    case ENDFOR_GENERAL:
    case ENDFOR_INT_UP1: return EmitEndFor(op);
    case SC1_AND:
    case SC1_OR:
    case SC2_AND:
    case SC2_OR:
    case SC2_NULL: return EmitShortCircuit(op);
    case RHS_SUBS: return EmitRhsSubs();
    case ASSIGN_SUBS:
    case ASSIGN_SUBS2:
    case PASSIGN_SUBS: return EmitElementStore(op);
    case LHS_SUBS:
    case LHS_SUBS1:
    case LHS_SUBS1_COPY: return EmitTargetSubs(op);
    case ASSIGN_OP_SUBS:
    case PASSIGN_OP_SUBS: return EmitOpAssignFetch(op, 1);
    case ASSIGN_OP_SLICE:
    case PASSIGN_OP_SLICE: return EmitOpAssignFetch(op, 2);
    case ASSIGN_SLICE:
    case PASSIGN_SLICE: return EmitSliceStore(op);
    default: {
        const Shape shape = op >= 1 && op <= MAX_OPCODE ? ShapeTable[op] : Shape::NoRule;
        switch (shape) {
        case Shape::NoRule:
        case Shape::Own: ReportInternalError(MsgUnknownOpcode, op);
        case Shape::Unary: return EmitUnary(op, false);
        case Shape::UnaryInt: return EmitUnary(op, true);
        case Shape::Binary: return EmitBinary(op, false);
        case Shape::BinaryInt: return EmitBinary(op, true);
        case Shape::Consume1:
        case Shape::Consume2:
        case Shape::Consume3:
            // The three shapes are consecutive: Consume<k> takes k operands.
            EmitWord(op);
            EmitConsumed(int(shape) - int(Shape::Consume1) + 1);
            break;
        case Shape::Nullary:
            EmitWord(op);
            EmitResult(ResultKindTable[op] == RK_INTEGER);
            return op;
        case Shape::Bare: EmitWord(op); break;
        }
    }
    }
    // Instructions without a result leave nothing to retarget.
    Retargetable = 0;
    return op;
}

// The room of the buffers while the top level's lists are in them: routine
// after routine is compiled into the same room, which grows to the longest.
std::vector<std::int32_t> SpareCodeBuffer;
std::vector<std::int32_t> SpareLineIndex;

// Moves the two code lists of routine r (the top level) into CodeBuffer and
// CodeLineIndex, keeping the buffers' room aside.
void LoadRoutineCode(int r) {
    SymbolEntry& e = SymbolTable[r];
    SpareCodeBuffer = std::move(CodeBuffer);
    SpareLineIndex = std::move(CodeLineIndex);
    CodeBuffer.clear();
    CodeLineIndex.clear();
    if (e.compiled) {
        CodeBuffer = std::move(e.compiled->code);
        CodeLineIndex = std::move(e.compiled->line_offsets);
        e.compiled.reset();
    }
    if (CodeBuffer.empty()) CodeBuffer.push_back(0);
}

}  // namespace

constinit const std::array<int, MAX_OPCODE + 1> ResultKindTable = {
    RK_OBJECT,
#define VORLAN_RESULT_KIND(number, name, layout, result, ...) result_kind::result,
    VORLAN_OPCODE_TABLE(VORLAN_RESULT_KIND)
#undef VORLAN_RESULT_KIND
};

void InitEmitter() {
    OperandStack.clear();
    CodeBuffer.assign(1, 0);
    CodeLineIndex.clear();
    LastOp = -1;
    Retargetable = 0;
    OpArg1 = OpArg2 = 0;
    ForwardJumpList.clear();
    WhileAlwaysTrue = false;
    MaxFrameSize = 1;
    DollarStack.clear();
    PointerTargetMode = false;
    PointerTemp = CopyTemp = 0;
    LineLastBegun = 0;
    SymbolEntry& top = SymbolTable[TopLevelRoutine];
    top.compiled.reset();
    top.first_line = 1;
}

void EmitInstruction(int op) { LastOp = EmitByRule(op); }

void EmitOperand(int sym) {
    PushOperand(sym);
    LastOp = -1;
}

void EmitWord(std::int32_t w) { CodeBuffer.push_back(w); }

void EmitForwardJump() {
    EmitWord(0);
    ForwardJumpList.push_back(CodeLength());
}

void PatchJump(int pos, std::int32_t w) { CodeBuffer[pos] = w; }

int CodeLength() { return int(CodeBuffer.size()) - 1; }

void PushOperand(int sym) { OperandStack.push_back(sym); }

int PopOperand() {
    int s = OperandStack.back();
    OperandStack.pop_back();
    FreeTemp(s);
    return s;
}

int TopOperand() { return OperandStack.back(); }

void KeepTemp(int sym) {
    if (IsTemp(sym)) SymbolTable[sym].scope = TEMP_IN_USE;
}

void FreeTemp(int sym) {
    if (IsTemp(sym)) SymbolTable[sym].scope = TEMP_FREE;
}

void MarkTempInteger(int sym) {
    if (IsTemp(sym)) SymbolTable[sym].usage = RK_INTEGER;
}

bool KnownInteger(int s) {
    if (s <= 0) return false;
    switch (Sym(s).mode) {
    case MODE_NORMAL: return DeclaredAs(s, TYPE_INTEGER);
    case MODE_CONSTANT: return IsIntegralValue(Sym(s).value);
    case MODE_TEMPORARY: return Sym(s).usage == RK_INTEGER;
    default: return false;
    }
}

void ThreadJumps() {
    const int length = CodeLength();
    for (auto it = ForwardJumpList.rbegin(); it != ForwardJumpList.rend(); ++it) {
        const std::int32_t target = CodeBuffer[*it];
        if (target < 1 || target >= length) continue;
        const std::int32_t op = CodeBuffer[target];
        if (op == ELSE || op == ENDWHILE || op == EXIT) CodeBuffer[*it] = CodeBuffer[target + 1];
    }
    ForwardJumpList.clear();
}

void BeginSourceLine(bool emit) {
    if (RunningLineNo == LineLastBegun) {
        if (!CodeLineIndex.empty()) return;
        emit = false;
    }
    LineLastBegun = RunningLineNo;
    const int before = RunningLineNo - Sym(CurrentRoutine).first_line;
    while (int(CodeLineIndex.size()) < before) CodeLineIndex.push_back(-1);
    CodeLineIndex.push_back(CodeLength());
    if (emit && (TraceOn || ProfileOn)) {
        EmitInstruction(STARTLINE);
        EmitWord(RunningLineNo);
    }
}

void StoreRoutineCode(int r) {
    CodeBuffer[0] = CodeLength();
    SymbolEntry& e = SymbolTable[r];
    if (r == TopLevelRoutine) {
        // The top level's lists go aside and come back around every
        // routine: they move, and the buffers get their room back.
        e.compiled = std::make_unique<RoutineCode>(RoutineCode{std::move(CodeBuffer), std::move(CodeLineIndex)});
        CodeBuffer = std::move(SpareCodeBuffer);
        CodeLineIndex = std::move(SpareLineIndex);
    } else {
        // A routine keeps copies of exactly its length; the buffers keep
        // their room for the next one.
        e.compiled = std::make_unique<RoutineCode>(RoutineCode{CodeBuffer, CodeLineIndex});
    }
    CodeBuffer.assign(1, 0);
    CodeLineIndex.clear();
}

void EnterRoutineCode() {
    LineLastBegun = 0;
    StoreRoutineCode(TopLevelRoutine);
    LastOp = -1;
}

void ReturnToTopLevelCode() {
    CodeLineIndex.push_back(-2);
    StoreRoutineCode(CurrentRoutine);
    LoadRoutineCode(TopLevelRoutine);
    CurrentRoutine = TopLevelRoutine;
    LastOp = -1;
}
