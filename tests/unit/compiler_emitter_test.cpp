// The IL emitter driven directly: operand pushes and EmitInstruction calls
// written as a small script, the produced IL compared as a listing.
//
// Script tokens:
//   name            EmitOperand of a fixture symbol
//   5, -3, 2.5      EmitOperand of an integer or atom literal
//   OPCODE[:a[:b]]  EmitInstruction, with OpArg1 = a and OpArg2 = b (numbers or names)
//   $               EmitInstruction(TK_DOLLAR)
//   @               EmitForwardJump (the jump word the parser appends)
//   =name           EmitWord of a symbol (an operand word the parser appends)
//
// Expected text: the instructions separated by "; ", then " | " and the
// operand stack (deepest first) when it is not empty; temporaries are t1,
// t2, ... in order of first appearance (compiler/il_listing.h).
#include "compiler/emitter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/il_listing.h"
#include "frontend/tokens.h"
#include "objects/object.h"
#include "source_fixture.h"

namespace {

// Feeds scripts of operands and opcodes to the emitter and reads the result back as text. SetUp
// builds a small symbol table whose names the scripts use. Run turns each token into an emitter
// call, and Listing renders CodeBuffer and OperandStack as one line. The emitter's state is global
// and Run does not reset it, so a second Run in a test carries on from the code and operands of
// the first. A test that wants to start over calls InitEmitter, which leaves the declared symbols
// usable.
class EmitterTest : public FrontEndFixture {
protected:
    void SetUp() override {
        ResetFrontEnd();
        SourceFileNames = {"main.vnw"};
        ActiveFileIndex = 1;
        CurrentRoutine = TopLevelRoutine;
        InitEmitter();

        const int integer = TypeNameSymbols[TYPE_INTEGER];
        const int sequence = TypeNameSymbols[TYPE_SEQUENCE];
        // The variables differ in what the emitter may assume about them, which is what the shape
        // table turns on: with `i` and `j` as operands, a sum stored in `k` becomes PLUS_I, but
        // stored in `ri` it stays PLUS.
        for (const char* n : {"i", "j", "k"}) Var(n, integer);
        Var("ri", TypeNameSymbols[TYPE_INTEGER_RU]);
        Var("o", TypeNameSymbols[TYPE_OBJECT]);
        Var("a", TypeNameSymbols[TYPE_ATOM]);
        Var("s", sequence);
        Var("rs", TypeNameSymbols[TYPE_SEQUENCE_RU]);
        Var("u", UserType("small", integer));
        Var("w", UserType("text", sequence));
        // The loop variable starts with no type (0) and the loop scope. FOR gives it the integer
        // type when start, limit and step allow it, as IntegerLoopMakesTheLoopVariableInteger
        // checks.
        Var("v", 0, SCOPE_LOOP_AT_TOP);

        SequenceBlock* one = new_sequence(1);
        // Elements count from 1, so this makes the sequence {1}.
        elements(one)[1] = 1;
        Constant("cs", make_sequence(one));
        Constant("c7", 7);
        // A constant that has no value yet. Its minus cannot be folded, so `cn UMINUS` emits an
        // instruction; once `cn 7 ASSIGN` has run, the same minus folds to -7.
        Constant("cn", NoValueMark);

        Routine("p", TK_PROC_NAME, {"p1", "p2"});
        Routine("f", TK_FUNC_NAME, {"f1"});
        Routine("g", TK_FUNC_NAME, {"ga", "gb"});
    }

    // Makes the symbol and records its index under `name`, so that a script can refer to it.
    // Parameters go through here too, which is why scripts can name `ga` and `gb`. A name declared
    // twice refers to the later symbol.
    int Declare(const std::string& name, int scope, int token, int type, int var_no = 0) {
        const int s = NewSymbol(name, var_no, scope, token, type);
        symbols_[name] = s;
        return s;
    }

    int Var(const std::string& name, int type, int scope = SCOPE_GLOBAL) {
        return Declare(name, scope, TK_VARIABLE, type);
    }

    // The symbol is first made as an untyped global variable and then turned into a constant by
    // its mode and value. What the emitter may assume about it therefore comes from the value:
    // `c7` counts as an integer, `cs` does not.
    void Constant(const std::string& name, object value) {
        const int s = Declare(name, SCOPE_GLOBAL, TK_VARIABLE, 0);
        SymbolTable[s].mode = MODE_CONSTANT;
        SymbolTable[s].value = value;
    }

    // A user type whose one parameter is declared `param_type`.
    int UserType(const std::string& name, int param_type) {
        const int t = Declare(name, SCOPE_GLOBAL, TK_TYPE_NAME, 0);
        ExtendToRoutine(t);
        SymbolTable[t].arg_count = 1;
        // The parameter's type tells the emitter what a value of the user type can be: `small`
        // takes an integer, so `u` is treated as one, and `text` takes a sequence, so `w i
        // RHS_SUBS` needs no checked subscript.
        Declare(name + "_x", SCOPE_PRIVATE, TK_VARIABLE, param_type);
        return t;
    }

    // Declares the routine and then its parameters straight after it, numbered from 0 in var_no.
    // That ordinal matters for recursive calls, where the emitter has to know which parameters are
    // set before a given argument is read.
    int Routine(const std::string& name, int token, const std::vector<std::string>& params) {
        const int r = Declare(name, SCOPE_GLOBAL, token, 0);
        ExtendToRoutine(r);
        SymbolTable[r].arg_count = int(params.size());
        for (std::size_t k = 0; k < params.size(); k++)
            Declare(params[k], SCOPE_PRIVATE, TK_VARIABLE, TypeNameSymbols[TYPE_OBJECT], int(k));
        return r;
    }

    // An unknown name fails the test but does not stop it: the script goes on with symbol 0, so
    // the listing that follows may be wrong as well. Look at the "no symbol" message first.
    int Symbol(const std::string& name) {
        auto it = symbols_.find(name);
        if (it == symbols_.end()) ADD_FAILURE() << "no symbol " << name;
        return it == symbols_.end() ? 0 : it->second;
    }

    int Literal(const std::string& text) {
        // A point or an `e` makes the literal an atom even when its value is whole: `2.0` goes
        // through NewAtomLiteral, `2` through NewIntegerLiteral.
        if (text.find_first_of(".e") == std::string::npos) return NewIntegerLiteral(std::stoi(text));
        return NewAtomLiteral(new_double(std::strtod(text.c_str(), nullptr)));
    }

    // Text that starts with a digit is taken as a number, anything else as a symbol name. In
    // `ENDFOR_INT_UP1:v:8`, OpArg1 becomes the index of `v` and OpArg2 becomes 8. A negative
    // number would be looked up as a name.
    int Argument(const std::string& text) {
        if (std::isdigit(static_cast<unsigned char>(text[0]))) return std::stoi(text);
        return Symbol(text);
    }

    // Handles the tokens from left to right, and the first character decides the kind: a digit or
    // a minus sign followed by more text is a literal, a capital an opcode, and what is left a
    // symbol. Symbols in scripts must therefore begin with a small letter.
    void Run(const std::string& script) {
        std::istringstream in(script);
        std::string token;
        while (in >> token) {
            const char c = token[0];
            if (token == "@") {
                EmitForwardJump();
            } else if (token == "$") {
                EmitInstruction(TK_DOLLAR);
            } else if (c == '=') {
                EmitWord(Symbol(token.substr(1)));
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '-' && token.size() > 1)) {
                EmitOperand(Literal(token));
            } else if (std::isupper(static_cast<unsigned char>(c))) {
                std::istringstream parts(token);
                std::string name, arg;
                std::getline(parts, name, ':');
                // Only the arguments spelled out in the token are set; without them OpArg1 and
                // OpArg2 keep whatever they held. An opcode that uses them needs them written, as
                // in `RIGHT_BRACE:3`.
                if (std::getline(parts, arg, ':')) OpArg1 = Argument(arg);
                if (std::getline(parts, arg, ':')) OpArg2 = Argument(arg);
                EmitInstruction(Opcode(name));
            } else {
                EmitOperand(Symbol(token));
            }
        }
    }

    // Finds the number by a linear search through OpcodeNames, starting at 1. An unknown name
    // fails the test and gives 0, which Run still hands to EmitInstruction.
    static int Opcode(const std::string& name) {
        for (int op = 1; op <= MAX_OPCODE; op++)
            if (name == OpcodeNames[op]) return op;
        ADD_FAILURE() << "no opcode " << name;
        return 0;
    }

    // The listing of CodeBuffer and the operand stack. The stack is listed
    // as a RIGHT_BRACE pseudo-instruction appended to a copy of the code, so
    // that its temporaries are named like those of the code.
    static std::string Listing() {
        std::vector<std::int32_t> code = CodeBuffer;
        if (!OperandStack.empty()) {
            code.push_back(RIGHT_BRACE);
            // A RIGHT_BRACE has a count, that many operands and then a result word. The topmost
            // stack entry fills the result word, so the count is one less than the stack size: a
            // stack of t1 t2 becomes `RIGHT_BRACE 1 t1 t2`.
            code.push_back(std::int32_t(OperandStack.size()) - 1);
            code.insert(code.end(), OperandStack.begin(), OperandStack.end());
        }
        std::istringstream lines(ListCode(code));
        std::vector<std::string> instructions;
        for (std::string line; std::getline(lines, line);) instructions.push_back(line);
        std::string stack;
        if (!OperandStack.empty()) {
            const std::string pseudo = instructions.back();
            instructions.pop_back();
            // Cuts off the opcode name and the count. The search starts just after "RIGHT_BRACE ",
            // so the space it finds is the one behind the count, and `RIGHT_BRACE 1 t1 t2` leaves
            // `t1 t2`.
            stack = pseudo.substr(pseudo.find(' ', std::string("RIGHT_BRACE ").size()) + 1);
        }
        std::string text;
        for (const std::string& line : instructions) text += (text.empty() ? "" : "; ") + line;
        // With operands but no code the text begins with "| "; with neither it is empty, which is
        // what `1 WHILE` expects.
        if (!stack.empty()) text += (text.empty() ? "| " : " | ") + stack;
        return text;
    }

    std::map<std::string, int> symbols_;
};

// One row of the table: the script given to Run and the exact text Listing must return for it.
struct ShapeCase {
    const char* script;
    const char* il;
};

// In the first row, PLUS takes i and j and leaves a result, and ASSIGN then makes k the result
// word of that PLUS instead of copying a temporary: `PLUS_I i j k`. An `@0` is a jump word not yet
// patched. The 0 in forms such as `PLUS1 o 0 t1` fills the place of the dropped operand, so the
// instruction stays as long as the PLUS it replaces.
const ShapeCase ShapeCases[] = {
    // Results retargeted into the assignment's target, with the *_I variants.
    {"k i j PLUS ASSIGN", "PLUS_I i j k"},
    {"a i j PLUS ASSIGN", "PLUS i j a"},
    {"k i j MINUS ASSIGN", "MINUS_I i j k"},
    {"k i o PLUS ASSIGN", "PLUS i o k"},
    {"k i 1 PLUS ASSIGN", "PLUS1_I i 0 k"},
    {"ri i j PLUS ASSIGN", "PLUS i j ri"},
    {"u i j PLUS ASSIGN", "PLUS_I i j u"},
    {"k s i RHS_SUBS ASSIGN", "RHS_SUBS_I s i k"},
    {"k o i RHS_SUBS ASSIGN", "RHS_SUBS_CHECK o i k"},
    {"o s i j RHS_SLICE ASSIGN", "RHS_SLICE s i j o"},
    {"o o PROC:f ASSIGN", "PROC f o o"},
    // Plain assignments.
    {"k 5 ASSIGN", "ASSIGN_I 5 k"},
    {"k i ASSIGN", "ASSIGN_I i k"},
    {"k o ASSIGN", "ASSIGN o k"},
    {"o i ASSIGN", "ASSIGN i o"},
    // A no-result instruction leaves nothing to retarget.
    {"o PROC:f PROFILE k 5 ASSIGN", "PROC f o t1; PROFILE t1; ASSIGN_I 5 k"},
    // Subscripts: RHS_SUBS only when the value is known to be a sequence.
    {"s i RHS_SUBS", "RHS_SUBS s i t1 | t1"},
    {"w i RHS_SUBS", "RHS_SUBS w i t1 | t1"},
    {"cs 1 RHS_SUBS", "RHS_SUBS cs 1 t1 | t1"},
    {"rs i RHS_SUBS", "RHS_SUBS_CHECK rs i t1 | t1"},
    {"s i RHS_SUBS j RHS_SUBS", "RHS_SUBS s i t1; RHS_SUBS_CHECK t1 j t1 | t1"},
    // Arithmetic rewrites.
    {"o 2 MULTIPLY", "PLUS o o t1 | t1"},
    {"2 o MULTIPLY", "PLUS o o t1 | t1"},
    {"o 3 MULTIPLY", "MULTIPLY o 3 t1 | t1"},
    {"o 1 PLUS", "PLUS1 o 0 t1 | t1"},
    {"1 o PLUS", "PLUS1 o 0 t1 | t1"},
    {"o c7 PLUS", "PLUS o c7 t1 | t1"},
    {"o 2 DIVIDE", "DIV2 o 0 t1 | t1"},
    {"2 o DIVIDE", "DIVIDE 2 o t1 | t1"},
    {"o 2 POWER", "MULTIPLY o o t1 | t1"},
    {"o 3 POWER", "POWER o 3 t1 | t1"},
    {"i j DIVIDE FLOOR", "FLOOR_DIV i j t1 | t1"},
    {"i 2 DIVIDE FLOOR", "FLOOR_DIV2 i 0 t1 | t1"},
    {"o FLOOR", "FLOOR o t1 | t1"},
    // Unary minus of a constant is folded; other operands stay.
    {"5 UMINUS", "| -5"},
    {"2.5 UMINUS", "| -2.5"},
    {"cs UMINUS", "UMINUS cs t1 | t1"},
    {"cn UMINUS", "UMINUS cn t1 | t1"},
    {"o UMINUS", "UMINUS o t1 | t1"},
    {"cn 7 ASSIGN cn UMINUS", "ASSIGN 7 cn | -7"},
    {"PLATFORM", "| 3"},
    // Integer results seen by the fused test that follows.
    {"i 2 DIVIDE FLOOR j LESS IF @", "FLOOR_DIV2 i 0 t1; LESS_IFW_I t1 j @0"},
    {"o 2 DIVIDE FLOOR j LESS IF @", "FLOOR_DIV2 o 0 t1; LESS_IFW t1 j @0"},
    {"i FLOOR j LESS IF @", "FLOOR i t1; LESS_IFW_I t1 j @0"},
    {"i NOT_BITS j LESS IF @", "NOT_BITS i t1; LESS_IFW_I t1 j @0"},
    {"i PEEK4S j LESS IF @", "PEEK4S i t1; LESS_IFW t1 j @0"},
    {"i j AND_BITS k LESS IF @", "AND_BITS i j t1; LESS_IFW_I t1 k @0"},
    {"i a AND_BITS k LESS IF @", "AND_BITS i a t1; LESS_IFW t1 k @0"},
    {"i j PLUS k LESS IF @", "PLUS i j t1; LESS_IFW t1 k @0"},
    {"s LENGTH i GREATER IF @", "LENGTH s t1; GREATER_IFW_I t1 i @0"},
    {"GET_KEY i EQUALS WHILE @", "GET_KEY t1; EQUALS_IFW_I t1 i @0"},
    {"o s FIND i NOTEQ IF @", "FIND o s t1; NOTEQ_IFW_I t1 i @0"},
    // Conditions.
    {"i j LESS IF @", "LESS_IFW_I i j @0"},
    {"o j GREATEREQ IF @", "GREATEREQ_IFW o j @0"},
    {"o NOT IF @", "NOT_IFW o @0"},
    {"o IF @", "IF o @0"},
    {"o j PLUS IF @", "PLUS o j t1; IF t1 @0"},
    {"0 WHILE @", "WHILE 0 @0"},
    {"o WHILE @", "WHILE o @0"},
    {"1 WHILE", ""},
    {"c7 WHILE", ""},
    // Type checks after assignments, left out when they cannot fail.
    {"k 5 ASSIGN INTEGER_CHECK:k", "ASSIGN_I 5 k"},
    {"k o PROC:f ASSIGN INTEGER_CHECK:k", "PROC f o k; INTEGER_CHECK k"},
    {"k s LENGTH ASSIGN INTEGER_CHECK:k", "LENGTH s k"},
    {"k i j PLUS ASSIGN INTEGER_CHECK:k", "PLUS_I i j k"},
    {"k 2.5 ASSIGN INTEGER_CHECK:k", "ASSIGN 2.5 k; INTEGER_CHECK k"},
    {"ri 5 ASSIGN INTEGER_CHECK:ri", "ASSIGN 5 ri"},
    {"s cs ASSIGN SEQUENCE_CHECK:s", "ASSIGN cs s"},
    {"s o ASSIGN SEQUENCE_CHECK:s", "ASSIGN o s; SEQUENCE_CHECK s"},
    {"s o s CONCAT ASSIGN SEQUENCE_CHECK:s", "CONCAT o s s"},
    {"s 1 2 RIGHT_BRACE:2 ASSIGN SEQUENCE_CHECK:s", "ASSIGN {1,2} s"},
    {"a 2.5 ASSIGN ATOM_CHECK:a", "ASSIGN 2.5 a"},
    {"a i ASSIGN ATOM_CHECK:a", "ASSIGN i a"},
    {"a cs ASSIGN ATOM_CHECK:a", "ASSIGN cs a; ATOM_CHECK a"},
    {"a cn ASSIGN ATOM_CHECK:a", "ASSIGN cn a; ATOM_CHECK a"},
    {"a TIME ASSIGN ATOM_CHECK:a", "TIME a"},
    {"a o SQRT ASSIGN ATOM_CHECK:a", "SQRT o a; ATOM_CHECK a"},
    {"INTEGER_CHECK:k", "INTEGER_CHECK k"},
    // Sequences.
    {"1 2 3 RIGHT_BRACE:3", "| {1,2,3}"},
    {"RIGHT_BRACE:0", "| {}"},
    {"1 2.0 RIGHT_BRACE:2", "| {1,2}"},
    {"1 o RIGHT_BRACE:2", "RIGHT_BRACE_2 o 1 t1 | t1"},
    {"1 2.5 RIGHT_BRACE:2", "RIGHT_BRACE_2 2.5 1 t1 | t1"},
    {"i j k RIGHT_BRACE:3", "RIGHT_BRACE 3 k j i t1 | t1"},
    {"o RIGHT_BRACE:1", "RIGHT_BRACE 1 o t1 | t1"},
    {"s o s CONCAT_N:3", "CONCAT_N 3 s o s t1 | t1"},
    // Families without a result, and the fixed shapes.
    {"1 o PRINT", "PRINT 1 o"},
    {"1 s o PRINTF", "PRINTF 1 s o"},
    {"o CLOSE", "CLOSE o"},
    {"o s CALL_PROC", "CALL_PROC o s"},
    {"o s CALL_FUNC", "CALL_FUNC o s t1 | t1"},
    {"s i j RHS_SLICE", "RHS_SLICE s i j t1 | t1"},
    {"DATE", "DATE t1 | t1"},
    {"o TYPE_CHECK", "TYPE_CHECK"},
    {"o RETURNF", "RETURNF _toplevel_ o"},
    {"RETURNP", "RETURNP _toplevel_"},
    {"RETURNT", "RETURNT"},
    {"o TRACE", ""},
    {"EXIT @", "EXIT @0"},
    {"CLEAR_SCREEN", "CLEAR_SCREEN"},
    // Calls.
    {"o i PROC:p", "PROC p o i"},
    {"o PROC:f", "PROC f o t1 | t1"},
    {"o PROC:f PROC:f", "PROC f o t1; PROC f t1 t1 | t1"},
    // Element stores, operator assignment and nested targets.
    {"s i o ASSIGN_SUBS", "ASSIGN_SUBS s i o"},
    {"s i j ASSIGN_SUBS", "ASSIGN_SUBS_I s i j"},
    {"w i j ASSIGN_SUBS", "ASSIGN_SUBS_I w i j"},
    {"o i j ASSIGN_SUBS", "ASSIGN_SUBS_CHECK o i j"},
    {"cs 1 2 ASSIGN_SUBS", "ASSIGN_SUBS_CHECK cs 1 2"},
    {"s i o ASSIGN_OP_SUBS PLUS ASSIGN_SUBS2", "ASSIGN_OP_SUBS s i t1; PLUS t1 o t1; ASSIGN_SUBS s i t1"},
    {"o i 1 ASSIGN_OP_SUBS PLUS ASSIGN_SUBS2", "ASSIGN_OP_SUBS o i t1; PLUS1 t1 0 t1; ASSIGN_SUBS o i t1"},
    {"s i j o ASSIGN_OP_SLICE CONCAT ASSIGN_SLICE",
     "ASSIGN_OP_SLICE s i j t1; CONCAT t1 o t1; ASSIGN_SLICE s i j t1"},
    {"s i j o ASSIGN_SLICE", "ASSIGN_SLICE s i j o"},
    {"s i LHS_SUBS1 j o PASSIGN_SUBS", "LHS_SUBS1 s i t1 t2; PASSIGN_SUBS t1 j o"},
    {"s i LHS_SUBS1_COPY j LHS_SUBS k o PASSIGN_SUBS",
     "LHS_SUBS1_COPY s i t1 t2; LHS_SUBS t1 j t1 0; PASSIGN_SUBS t1 k o"},
    {"s i LHS_SUBS1 j 2 PASSIGN_OP_SUBS MULTIPLY PASSIGN_SUBS",
     "LHS_SUBS1 s i t1 t2; PASSIGN_OP_SUBS t1 j t3; PLUS t3 t3 t3; PASSIGN_SUBS t1 j t3"},
    {"s i LHS_SUBS1 j k o PASSIGN_SLICE", "LHS_SUBS1 s i t1 t2; PASSIGN_SLICE t1 j k o"},
    // $ refers to the innermost subscripted value.
    {"s i RHS_SUBS $", "RHS_SUBS s i t1; LENGTH t1 t2 | t1 t2"},
    {"s i LHS_SUBS1 $", "LHS_SUBS1 s i t1 t2; LENGTH t1 t3 | t1 t3"},
    // Loops: a step or limit in an ordinary variable is copied at entry.
    {"1 10 1 FOR:v =v @ ENDFOR_INT_UP1:v:8",
     "FOR_I 1 10 1 _toplevel_ v @0; ENDFOR_INT_UP1 @8 10 v 1"},
    {"1 o 1 FOR:v =v @", "ASSIGN o t1; FOR 1 t1 1 _toplevel_ v @0 | t1 1"},
    {"i 10 j FOR:v =v @", "ASSIGN j t1; FOR_I t1 10 i _toplevel_ v @0 | 10 t1"},
    {"1 v 2.5 FOR:k =k @ ENDFOR_GENERAL:k:8", "FOR 2.5 v 1 _toplevel_ k @0; ENDFOR_GENERAL @8 v k 2.5"},
    {"i o PLUS 3 1 FOR:v =v @", "PLUS i o t1; FOR 1 3 t1 _toplevel_ v @0 | 3 1"},
    // Short-circuit halves.
    {"o SC1_AND @ i SC2_AND", "SC1_AND o t1 @0; SC2_AND i t1 | t1"},
    {"o SC1_OR @ i SC2_NULL", "SC1_OR o t1 @0 | i"},
    // SC2 frees its right operand; SC2_NULL keeps it and frees the SC1 temporary.
    {"o SC1_AND @ o PROC:f SC2_AND o PROC:f", "SC1_AND o t1 @0; PROC f o t2; SC2_AND t2 t1; PROC f o t2 | t1 t2"},
    {"o SC1_OR @ o PROC:f SC2_NULL o PROC:f", "SC1_OR o t1 @0; PROC f o t2; PROC f o t1 | t2 t1"},
    {"o SC1_AND @ i SC2_AND j LESS IF @", "SC1_AND o t1 @0; SC2_AND i t1; LESS_IFW_I t1 j @0"},
};

class EmitterShapeTest : public EmitterTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(EmitterShapeTest, WritesTheExpectedIL) {
    Run(GetParam().script);
    EXPECT_EQ(Listing(), GetParam().il) << "script: " << GetParam().script;
}

// Each row becomes a test of its own, numbered by its place in the table, so a row added in the
// middle shifts the numbers of those after it. The script in the failure message identifies the
// row.
INSTANTIATE_TEST_SUITE_P(Shapes, EmitterShapeTest, ::testing::ValuesIn(ShapeCases));

// LastOp names the instruction after all rewriting, and is set even when no code is written:
// folding `5 UMINUS` still leaves UMINUS. ASSIGN_SUBS2 is kept in LastOp although the code gets
// ASSIGN_SUBS. Pushing an operand does not touch it, so `o` alone leaves the -1 of InitEmitter.
TEST_F(EmitterTest, LastOpIsTheOpcodeFinallyChosen) {
    const std::pair<const char*, int> cases[] = {
        {"o 1 PLUS", PLUS1},           {"o 2 MULTIPLY", PLUS},
        {"i j DIVIDE FLOOR", FLOOR_DIV}, {"5 UMINUS", UMINUS},
        {"1 2 RIGHT_BRACE:2", RIGHT_BRACE}, {"PLATFORM", PLATFORM},
        {"s i o ASSIGN_SUBS2", ASSIGN_SUBS2}, {"o i j ASSIGN_SUBS", ASSIGN_SUBS_CHECK},
        {"i j LESS IF", LESS_IFW_I},     {"k i j PLUS ASSIGN", PLUS_I},
        {"o SC1_OR @ i SC2_NULL", SC2_NULL}, {"o", -1},
    };
    for (const auto& [script, last] : cases) {
        InitEmitter();
        Run(script);
        EXPECT_EQ(LastOp, last) << script;
    }
}

TEST_F(EmitterTest, FoldedMinusOfTheSmallestIntegerIsAnAtom) {
    // The negated value, 1073741824, lies outside the integer range although -1073741824 lies
    // inside it, so the folded constant has to be stored as an atom block.
    Run("-1073741824 UMINUS");
    const object v = SymbolTable[TopOperand()].value;
    ASSERT_TRUE(is_atom_block(v));
    EXPECT_EQ(atom_value(v), 1073741824.0);
    EXPECT_EQ(SymbolTable[TopOperand()].mode, MODE_CONSTANT);
}

TEST_F(EmitterTest, IntegerLoopMakesTheLoopVariableInteger) {
    Run("1 10 1 FOR:v");
    EXPECT_EQ(SymbolTable[Symbol("v")].type, TypeNameSymbols[TYPE_INTEGER]);
    EXPECT_TRUE(KnownInteger(Symbol("v")));
    // The limit `o` may hold a non-integer, so the loop variable `a` keeps its declared atom type.
    Run("1 o 1 FOR:a");
    EXPECT_EQ(SymbolTable[Symbol("a")].type, TypeNameSymbols[TYPE_ATOM]);
}

TEST_F(EmitterTest, WhileOfNonzeroConstantSetsWhileAlwaysTrue) {
    Run("0 WHILE @");
    EXPECT_FALSE(WhileAlwaysTrue);
    // A nonzero constant condition emits no test and so has no jump word, which is why this script
    // lacks the `@` of the one before.
    Run("2 WHILE");
    EXPECT_TRUE(WhileAlwaysTrue);
}

TEST_F(EmitterTest, TraceWritesOnlyWhileTracing) {
    TraceOn = true;
    Run("o TRACE");
    TraceOn = false;
    // The operand is taken off the stack even when nothing is written; otherwise the listing would
    // end in "| o".
    Run("o TRACE");
    EXPECT_EQ(Listing(), "TRACE o");
}

TEST_F(EmitterTest, RoutineIdNamesTheSymbolsSoFarAndTheFile) {
    ActiveFileIndex = 1;
    // The count is taken before the script runs, because the instruction records the symbols known
    // at that point and the temporary for its result may add another one.
    const int count = SymbolCount();
    Run("o ROUTINE_ID i LESS IF @");
    EXPECT_EQ(Listing(), "ROUTINE_ID _toplevel_ " + std::to_string(count) + " o 1 t1; LESS_IFW_I t1 i @0");
}

TEST_F(EmitterTest, DollarInsideOneNestedTargetReadsThroughThePointer) {
    Run("s i LHS_SUBS1");
    // No script token can set this flag, so the script is split in two around it. With it set, `$`
    // emits PLENGTH, where the shape table has LENGTH for the same target.
    PointerTargetMode = true;
    Run("$");
    EXPECT_EQ(Listing(), "LHS_SUBS1 s i t1 t2; PLENGTH t1 t3 | t1 t3");
    EXPECT_TRUE(KnownInteger(TopOperand()));
}

TEST_F(EmitterTest, OperatorAssignmentStoreSitsWhereTheFetchPatchesIt) {
    // The fetch writes its first operand 9 words (subscript) or 10 words
    // (slice) after its opcode: the first operand of the store.
    Run("s i o ASSIGN_OP_SUBS PLUS ASSIGN_SUBS2");
    // Code starts at word 1. The fetch takes words 1 to 4 and PLUS words 5 to 8, so the store is
    // at 9 and its first operand at 10. The distance holds only while the operator between them is
    // four words long, which the filler 0 of PLUS1 preserves.
    EXPECT_EQ(CodeBuffer[1], ASSIGN_OP_SUBS);
    EXPECT_EQ(CodeBuffer[1 + 8], ASSIGN_SUBS);
    EXPECT_EQ(CodeBuffer[1 + 9], Symbol("s"));
    InitEmitter();
    Run("s i j o ASSIGN_OP_SLICE MINUS ASSIGN_SLICE");
    // The slice fetch has one operand more and takes words 1 to 5, MINUS takes 6 to 9, and the
    // store therefore begins at 10.
    EXPECT_EQ(CodeBuffer[1 + 9], ASSIGN_SLICE);
    EXPECT_EQ(CodeBuffer[1 + 10], Symbol("s"));
}

TEST_F(EmitterTest, RecursiveCallCopiesArgumentsReadAfterTheirParameterIsSet) {
    CurrentRoutine = Symbol("g");
    // g(gb, ga): ga (ordinal 0) is read for the second parameter, after
    // the first one, ga itself, has been set.
    Run("gb ga PROC:g");
    // `gb` is read for the first parameter before anything is set, so it needs no copy. Popping
    // the copy frees t1, which then serves as the result as well.
    EXPECT_EQ(Listing(), "ASSIGN ga t1; PROC g gb t1 t1 | t1");
    // Non-private arguments are passed as they are.
    InitEmitter();
    Run("o i PROC:g");
    EXPECT_EQ(Listing(), "PROC g o i t1 | t1");
    // A call of another routine copies nothing.
    InitEmitter();
    CurrentRoutine = TopLevelRoutine;
    Run("gb ga PROC:p");
    EXPECT_EQ(Listing(), "PROC p gb ga");
}

// What counts is the declared type for a variable, the value for a constant and the mark for a
// temporary. An atom literal of 2.0 is therefore known to be an integer, while `ri` is not, in
// spite of its integer type name.
TEST_F(EmitterTest, KnownInteger) {
    const int marked = NewTemp();
    MarkTempInteger(marked);
    const std::pair<int, bool> cases[] = {
        {Symbol("i"), true},
        {Symbol("ri"), false},
        {Symbol("u"), true},
        {Symbol("w"), false},
        {Symbol("o"), false},
        {Symbol("c7"), true},
        {Symbol("cs"), false},
        {Symbol("cn"), false},
        {NewIntegerLiteral(-5), true},
        {NewAtomLiteral(new_double(2.0)), true},
        {NewAtomLiteral(new_double(2.5)), false},
        {NewAtomLiteral(new_double(1e10)), false},
        {NewAtomLiteral(new_double(-1073741824.0)), true},
        {NewAtomLiteral(new_double(1073741824.0)), false},
        {NewTemp(), false},
        {marked, true},
    };
    for (const auto& [s, known] : cases) EXPECT_EQ(KnownInteger(s), known) << "symbol " << s;
}

// Popping a temporary frees it, and the next NewTemp hands out the same symbol. KeepTemp takes it
// out of that reuse, so a value that is still needed is not overwritten.
TEST_F(EmitterTest, PoppedTemporariesAreReusedAndKeptOnesAreNot) {
    const int t = NewTemp();
    PushOperand(t);
    EXPECT_EQ(PopOperand(), t);
    EXPECT_EQ(SymbolTable[t].scope, TEMP_FREE);
    EXPECT_EQ(NewTemp(), t);
    KeepTemp(t);
    EXPECT_NE(NewTemp(), t);
    // Temporary operations leave other symbols alone.
    const int i = Symbol("i");
    FreeTemp(i);
    MarkTempInteger(i);
    EXPECT_EQ(SymbolTable[i].scope, SCOPE_GLOBAL);
    EXPECT_EQ(SymbolTable[i].usage, 0);
}

TEST_F(EmitterTest, ThreadJumpsFollowsElseEndwhileAndExit) {
    Run("o IF @");          // jump word at 3
    Run("ELSE @");          // ELSE at 4, jump word at 5
    Run("ENDWHILE @");      // ENDWHILE at 6, jump word at 7
    Run("o IF @");          // IF at 8, jump word at 10
    Run("EXIT @");          // EXIT at 11, jump word at 12
    Run("o IF @");          // IF at 13, jump word at 15
    PatchJump(3, 4);        // lands on ELSE, whose own jump lands on ENDWHILE
    PatchJump(5, 6);
    PatchJump(7, 40);
    PatchJump(10, 11);      // lands on EXIT
    PatchJump(12, 1);
    PatchJump(15, 8);       // lands on IF: unchanged
    // The jump at 3 goes by way of ELSE at 4 and ENDWHILE at 6 to 40, which is past the code and
    // ends the chain. The one at 10 goes by way of EXIT at 11 to 1, where an IF stands.
    // Unconditional jumps alone may be followed: an IF can fall through, so the jump at 15 stays
    // at 8.
    ThreadJumps();
    EXPECT_EQ(CodeBuffer[3], 40);
    EXPECT_EQ(CodeBuffer[5], 40);
    EXPECT_EQ(CodeBuffer[10], 1);
    EXPECT_EQ(CodeBuffer[15], 8);
    EXPECT_TRUE(ForwardJumpList.empty());
}

TEST_F(EmitterTest, ThreadJumpsLeavesJumpsOutsideTheCode) {
    Run("ELSE @ o IF @");
    PatchJump(2, 0);
    PatchJump(5, 6);  // just after the last word
    // The code fills words 1 to 5, so neither target holds an opcode. Reading one at 6 would run
    // past the end of CodeBuffer.
    ThreadJumps();
    EXPECT_EQ(CodeBuffer[2], 0);
    EXPECT_EQ(CodeBuffer[5], 6);
}

TEST_F(EmitterTest, SourceLinesIndexTheCodeOfEachRoutine) {
    RunningLineNo = 3;
    BeginSourceLine(true);
    Run("1 o PRINT");
    BeginSourceLine(true);  // same line: nothing new
    RunningLineNo = 5;
    BeginSourceLine(true);
    EXPECT_EQ(CodeLineIndex, (std::vector<std::int32_t>{-1, -1, 0, -1, 3}));

    // A routine declared on line 7 indexes from there.
    const int f = Symbol("f");
    RunningLineNo = 7;
    // The top level's code and line index are put aside here and brought back by
    // ReturnToTopLevelCode, which also stores the routine's own. The emitting in between must stay
    // inside this pair.
    EnterRoutineCode();
    CurrentRoutine = f;
    SymbolTable[f].first_line = 7;
    ProfileOn = true;
    BeginSourceLine(false);  // the routine's head: indexed, no STARTLINE
    RunningLineNo = 9;
    BeginSourceLine(true);
    ProfileOn = false;
    Run("RETURNP");
    ReturnToTopLevelCode();

    EXPECT_EQ(SymbolTable[f].line_offsets(), (std::vector<std::int32_t>{0, -1, 0, -2}));
    EXPECT_EQ(ListRoutineIL(f), "STARTLINE 9\nRETURNP f\n");
    // Word 0 of stored code holds the number of words after it: two for STARTLINE 9 and two for
    // RETURNP f.
    EXPECT_EQ(SymbolTable[f].code()[0], 4);
    EXPECT_EQ(CurrentRoutine, TopLevelRoutine);
    EXPECT_EQ(LastOp, -1);
    // The top level continues where it stopped.
    EXPECT_EQ(CodeLineIndex, (std::vector<std::int32_t>{-1, -1, 0, -1, 3}));
    Run("RETURNT");
    // For the top level the test adds the closing -2 itself before storing; for `f` it was there
    // after ReturnToTopLevelCode.
    CodeLineIndex.push_back(-2);
    StoreRoutineCode(TopLevelRoutine);
    EXPECT_EQ(ListRoutineIL(TopLevelRoutine), "PRINT 1 o\nRETURNT\n");
    EXPECT_EQ(SymbolTable[TopLevelRoutine].code()[0], 4);
}

// These kinds let the emitter leave out type checks: TIME gives an atom, so an ATOM_CHECK after it
// is dropped, while PLUS may give any object and its check stays.
TEST_F(EmitterTest, ResultKinds) {
    EXPECT_EQ(ResultKindTable[RIGHT_BRACE], RK_SEQUENCE);
    EXPECT_EQ(ResultKindTable[SPRINTF], RK_SEQUENCE);
    EXPECT_EQ(ResultKindTable[PLUS1_I], RK_INTEGER);
    EXPECT_EQ(ResultKindTable[ROUTINE_ID], RK_INTEGER);
    EXPECT_EQ(ResultKindTable[TIME], RK_ATOM);
    EXPECT_EQ(ResultKindTable[PLUS], RK_OBJECT);
    EXPECT_EQ(ResultKindTable[PEEK4U], RK_OBJECT);
}

// Lengths include the opcode word, and 0 means that the length depends on the instruction. A
// counted one adds the count and the result to its operands, so 3 operands make 6 words; a call
// with 2 arguments and a result makes 5. In "SNSNS" the S places hold symbols and the N places
// plain numbers.
TEST_F(EmitterTest, OpcodeLayouts) {
    EXPECT_EQ(FixedInstructionLength(RETURNT), 1);
    EXPECT_EQ(FixedInstructionLength(STARTLINE), 2);
    EXPECT_EQ(FixedInstructionLength(NOT_IFW), 3);
    EXPECT_EQ(FixedInstructionLength(LESS_IFW_I), 4);
    EXPECT_EQ(FixedInstructionLength(LHS_SUBS1_COPY), 5);
    EXPECT_EQ(FixedInstructionLength(ENDFOR_INT_DOWN1), 5);
    EXPECT_EQ(FixedInstructionLength(FOR_I), 7);
    EXPECT_EQ(FixedInstructionLength(ROUTINE_ID), 6);
    EXPECT_STREQ(OpcodeLayouts[ROUTINE_ID].operands, "SNSNS");
    EXPECT_EQ(OpcodeLayouts[PROC].form, LayoutForm::Proc);
    EXPECT_EQ(OpcodeLayouts[CONCAT_N].form, LayoutForm::Counted);
    EXPECT_EQ(OpcodeLayouts[ASSIGN_SUBS2].form, LayoutForm::Rejected);
    EXPECT_EQ(FixedInstructionLength(PROC), 0);
    EXPECT_EQ(CountedInstructionLength(3), 6);
    EXPECT_EQ(ProcInstructionLength(2, true), 5);
}

TEST_F(EmitterTest, OpcodeWithoutRuleIsInternalError57) {
    // The block runs in a child process, so neither the exit nor the operands pushed there reach
    // this one. Standard input comes from /dev/null so that a read gets end of file instead of
    // waiting. The expected 102 is the number of LESS_IFW and has to follow if the opcodes are
    // renumbered.
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            Run("i j LESS_IFW");
        },
        ::testing::ExitedWithCode(1), "unknown opcode: 102");
    // Calls the emitter directly, because Run would take the token `-5` for a literal and push it.
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            EmitInstruction(-5);
        },
        ::testing::ExitedWithCode(1), "unknown opcode: -5");
}

}  // namespace
