// The parser: whole programs compiled to IL, compared as listings (opcode
// names, symbol names, literal values, t1.. for temporaries, @ for jumps).
#include <string>

#include "compiler/emitter.h"
#include "compiler/il_listing.h"
#include "compiler/parser.h"
#include "frontend/messages.h"
#include "platform/cp866.h"
#include "platform/host.h"
#include "source_fixture.h"

namespace {

// The fixture runs the compiler inside the test process, so what a test inspects afterwards
// (SymbolTable, PendingWarnings, MaxFrameSize) is global state left by Compile. Call Compile first
// and read the results after it. The parameterised fixtures below inherit these helpers, while the
// tests at the end use the class directly.
class ParserTest : public SourceFixture {
protected:
    // Compiles `source` as main.vnw, as start-up does, in the chosen language.
    void Compile(const std::string& source, int language = 1) {
        // The file has to exist before ResolveMainFile looks for it. Files meant for an include
        // statement are likewise written by the test before it compiles.
        Write("main.vnw", source);
        // The language picks the wording of messages, not the keywords: the TracedInRussian row
        // compiles Russian keywords with language 1, and TooManyArgumentsRussian compiles English
        // ones with language 2.
        UiLanguage = language;
        // Fetched after UiLanguage is set, so that the text is looked up under the language just
        // chosen. The ProfileTime row depends on the platform being named in its message.
        PlatformSettings.platform_name = MessageText(MsgPlatformName);
        ActiveFileIndex = 1;
        // Moving into the fixture's directory lets the bare name "main.vnw" resolve, and keeps
        // reported paths short and repeatable, such as main.vnw:3 and ./a.vnw. A failed ASSERT
        // returns from Compile alone, so the calling test still goes on to its own comparison;
        // this is also why Compile must return void.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        CurrentFileHandle = ResolveMainFile("main.vnw");
        // A negative handle means the main file was not opened, and there would be nothing to
        // parse.
        ASSERT_GE(CurrentFileHandle, 0);
        // The order matters from here on: the emitter and parser are put into their starting state
        // first, then the first source line is loaded, and then ParseProgram consumes it.
        // Resetting after the line was loaded could lose the position in it.
        InitEmitter();
        ResetParser();
        LoadNextLine();
        ParseProgram();
    }

    // The listing of routine `name` (the last one declared with that name).
    static std::string Listing(const std::string& name = "_toplevel_") {
        // Symbols are numbered from 1 up to and including SymbolCount(). Walking down meets later
        // declarations first, so in a program that redefines length the user's routine is found
        // ahead of an earlier symbol of that name. The is_routine test passes over variables that
        // share the name.
        for (int s = SymbolCount(); s >= 1; s--)
            if (SymbolTable[s].is_routine() && SymbolTable[s].name == name) return ListRoutineIL(s);
        // A miss comes back as text instead of failing here, so the caller's comparison fails and
        // shows which routine was not found.
        return "no routine " + name;
    }

    // Joins the pending warnings in the order they were collected. No separator is added because
    // each warning brings its own line end, as the expected texts in WarningCases show. With
    // nothing pending the result is an empty string.
    static std::string Warnings() {
        std::string all;
        for (const std::string& w : PendingWarnings) all += w;
        return all;
    }

    // vn.err of a compilation that a compile error ends with exit code 1.
    std::string ErrorReport(const std::string& source, int language = 1) {
        // The lambda holds references to source and language, so it has to be run before this
        // function returns. Compile is wrapped because a compile error ends the run instead of
        // returning to the caller.
        return CompileErrorReport([&] { Compile(source, language); });
    }
};

// Names the instances of the case tables below by their `name` field.
constexpr auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// A program and the listing of one of its routines.
struct ShapeCase {
    // Becomes the last part of the test's name through CaseName. GoogleTest wants such names
    // unique within the table and made of plain letters and digits, so a new row needs a fresh
    // name without spaces or dashes.
    const char* name;
    const char* source;
    // Use "_toplevel_" for statements outside any routine. Code of a routine declared in the same
    // source is not part of that listing, so a row checks one routine at a time.
    const char* routine;
    // A jump target is a position counted from 1, where the opcode and each operand take one
    // place. In IfWithoutElse, "IF a @7" fills 1 to 3 and "ASSIGN 1 x" fills 4 to 6, so @7 is the
    // RETURNP after the body. Adding or removing an operand shifts the later targets, which then
    // have to be counted again.
    const char* listing;
};

// WithParamInterface supplies only the parameter. Deriving from TestWithParam instead would bring
// in a second ::testing::Test base next to the one that already comes through ParserTest.
class ParserShapeTest : public ParserTest, public ::testing::WithParamInterface<ShapeCase> {};

// The complete listing is compared, so an extra check or temporary fails a row just as a missing
// instruction does. The source is printed on a mismatch, since the row's name alone doesn't show
// the program.
TEST_P(ParserShapeTest, CompilesToTheExpectedIL) {
    const ShapeCase& c = GetParam();
    Compile(c.source);
    EXPECT_EQ(Listing(c.routine), c.listing) << c.source;
}

// Shapes inside a procedure whose parameters need no checks.
constexpr const char* P = "p";

// Parameters of type object start without a check, while integer, atom and sequence ones open with
// a check line. In OrInIfJumpsIntoTheBody, SC1_OR_IF fills 1 to 4 and IF 5 to 7, so @8 is the body
// itself; the "and" form jumps past the body, to @11. An initialisation check made in a branch
// doesn't count after it, because the branch may be skipped: GlobalReadIsCheckedOncePerBlock
// checks x again after "end if", but not at the read after that. TargetOnTheRightGetsACopy stores
// into a copy, then assigns t2 back to x.
const ShapeCase ShapeCases[] = {
    // Expressions.
    {"AndOutsideConditionIsPlain",
     "procedure p(object a, object b)\nobject x\nx = a and b\nend procedure\n", P,
     "AND a b x\nRETURNP p\n"},
    {"AndInIfShortCircuits",
     "procedure p(object a, object b)\nobject x\nif a and b then x = 1 end if\nend procedure\n", P,
     "SC1_AND_IF a t1 @11\nIF b @11\nASSIGN 1 x\nRETURNP p\n"},
    {"OrInIfJumpsIntoTheBody",
     "procedure p(object a, object b)\nobject x\nif a or b then x = 1 end if\nend procedure\n", P,
     "SC1_OR_IF a t1 @8\nIF b @11\nASSIGN 1 x\nRETURNP p\n"},
    {"ChainKeepsInnerShortCircuits",
     "procedure p(object a, object b, object c)\nobject x\n"
     "if a and b and c then x = 1 end if\nend procedure\n", P,
     "SC1_AND a t1 @8\nSC2_AND b t1\nSC1_AND_IF t1 t1 @18\nIF c @18\nASSIGN 1 x\nRETURNP p\n"},
    {"AndInWhileLeavesTheLoop",
     "procedure p(object a, object b)\nobject x\nwhile a and b do x = 1 end while\nend procedure\n", P,
     "SC1_AND_IF a t1 @13\nWHILE b @13\nASSIGN 1 x\nENDWHILE @1\nRETURNP p\n"},
    {"XorNeverShortCircuits",
     "procedure p(object a, object b)\nobject x\nif a xor b then x = 1 end if\nend procedure\n", P,
     "XOR a b t1\nIF t1 @11\nASSIGN 1 x\nRETURNP p\n"},
    {"PrecedenceOfSumOverConcat",
     "procedure p(object a, object b, object c)\nobject x\nx = a + b & c\nend procedure\n", P,
     "PLUS a b t1\nCONCAT t1 c x\nRETURNP p\n"},
    {"ComparisonsBindTighterThanAnd",
     "procedure p(object a, object b, object c, object d)\nobject x\nx = a = b and c < d\n"
     "end procedure\n", P,
     "EQUALS a b t1\nLESS c d t2\nAND t1 t2 x\nRETURNP p\n"},
    {"ConcatChainIsOneConcatN",
     "procedure p(object a, object b, object c)\nobject x\nx = a & b & c\nend procedure\n", P,
     "CONCAT_N 3 c b a x\nRETURNP p\n"},
    {"UnaryAppliesToOneFactor",
     "procedure p(object a, object b)\nobject x\nx = -a * b\nend procedure\n", P,
     "UMINUS a t1\nMULTIPLY t1 b x\nRETURNP p\n"},
    {"DollarIsLengthOfTheSequence",
     "procedure p(object s)\nobject x\nx = s[$]\nend procedure\n", P,
     "LENGTH s t1\nRHS_SUBS_CHECK s t1 x\nRETURNP p\n"},
    {"DollarAfterSubscriptIsLengthOfTheElement",
     "procedure p(object s, object i)\nobject x\nx = s[i][$]\nend procedure\n", P,
     "RHS_SUBS_CHECK s i t1\nLENGTH t1 t2\nRHS_SUBS_CHECK t1 t2 x\nRETURNP p\n"},
    {"DollarInSliceUsesTheSequence",
     "procedure p(object s)\nobject x\nx = s[2..$]\nend procedure\n", P,
     "LENGTH s t1\nRHS_SLICE s 2 t1 x\nRETURNP p\n"},
    {"SequenceList",
     "procedure p(object a)\nobject x\nx = {1, a}\nend procedure\n", P,
     "RIGHT_BRACE_2 a 1 x\nRETURNP p\n"},
    {"UserFunctionCall",
     "function f(object a, object b)\nreturn a\nend function\n"
     "procedure p(object a)\nobject x\nx = f(a, 2)\nend procedure\n", P,
     "PROC f a 2 x\nRETURNP p\n"},
    {"BuiltinFunctionCall",
     "procedure p(object s)\nobject x\nx = length(s)\nend procedure\n", P,
     "LENGTH s x\nRETURNP p\n"},

    // Assignments.
    {"ElementStore",
     "procedure p(sequence x, object i, object e)\nx[i] = e\nend procedure\n", P,
     "SEQUENCE_CHECK x\nASSIGN_SUBS x i e\nRETURNP p\n"},
    {"ElementOperatorStore",
     "procedure p(sequence x, object i, object e)\nx[i] += e\nend procedure\n", P,
     "SEQUENCE_CHECK x\nASSIGN_OP_SUBS x i t1\nPLUS t1 e t1\nASSIGN_SUBS x i t1\nRETURNP p\n"},
    {"NestedElementStore",
     "procedure p(sequence x, object i, object j, object e)\nx[i][j] = e\nend procedure\n", P,
     "SEQUENCE_CHECK x\nLHS_SUBS1 x i t1 t2\nPASSIGN_SUBS t1 j e\nRETURNP p\n"},
    {"ThreeLevelElementStore",
     "procedure p(sequence x, object i, object j, object k, object e)\nx[i][j][k] = e\n"
     "end procedure\n", P,
     "SEQUENCE_CHECK x\nLHS_SUBS1 x i t1 t2\nLHS_SUBS t1 j t1 0\nPASSIGN_SUBS t1 k e\nRETURNP p\n"},
    {"SliceStore",
     "procedure p(sequence x, object a, object b, object e)\nx[a..b] = e\nend procedure\n", P,
     "SEQUENCE_CHECK x\nASSIGN_SLICE x a b e\nRETURNP p\n"},
    {"TargetOnTheRightGetsACopy",
     "procedure p(sequence x, object i, object j)\nx[i][j] = x[i]\nend procedure\n", P,
     "SEQUENCE_CHECK x\nLHS_SUBS1_COPY x i t1 t2\nRHS_SUBS x i t3\nPASSIGN_SUBS t1 j t3\n"
     "ASSIGN t2 x\nRETURNP p\n"},
    {"OperatorAssignOnInteger",
     "procedure p(integer x)\nx += 1\nend procedure\n", P,
     "INTEGER_CHECK x\nPLUS1_I x 0 x\nRETURNP p\n"},
    {"IntegerSum",
     "procedure p(integer a, integer b)\ninteger x\nx = a + b\nend procedure\n", P,
     "INTEGER_CHECK a\nINTEGER_CHECK b\nPLUS_I a b x\nRETURNP p\n"},

    // Control statements.
    {"IfWithoutElse",
     "procedure p(object a)\nobject x\nif a then x = 1 end if\nend procedure\n", P,
     "IF a @7\nASSIGN 1 x\nRETURNP p\n"},
    {"IfElsifElse",
     "procedure p(object a, object b)\nobject x\n"
     "if a then x = 1 elsif b then x = 2 else x = 3 end if\nend procedure\n", P,
     "IF a @9\nASSIGN 1 x\nELSE @20\nIF b @17\nASSIGN 2 x\nELSE @20\nASSIGN 3 x\nRETURNP p\n"},
    {"InnerElseJumpIsThreadedToTheOuterEnd",
     "procedure p(object a, object b)\nobject x\n"
     "if a then if b then x = 1 else x = 2 end if else x = 3 end if\nend procedure\n", P,
     "IF a @17\nIF b @12\nASSIGN 1 x\nELSE @20\nASSIGN 2 x\nELSE @20\nASSIGN 3 x\nRETURNP p\n"},
    {"WhileTrueHasNoTest",
     "procedure p()\nobject x\nwhile 1 do x = 1 exit end while\nend procedure\n", P,
     "ASSIGN 1 x\nEXIT @8\nENDWHILE @1\nRETURNP p\n"},
    {"ForWithIntegerBounds",
     "procedure p()\nobject x\nfor i = 1 to 10 do x = i end for\nend procedure\n", P,
     "FOR_I 1 10 1 p i @16\nASSIGN i x\nENDFOR_INT_UP1 @8 10 i 1\nRETURNP p\n"},
    {"ForWithStep",
     "procedure p(atom n)\nobject x\nfor i = 1 to n by 2 do x = i end for\nend procedure\n", P,
     "ATOM_CHECK n\nASSIGN n t1\nFOR 2 t1 1 p i @21\nASSIGN i x\nENDFOR_GENERAL @13 t1 i 2\n"
     "RETURNP p\n"},
    {"PrintShortcut", "? 2 + 3\n", "_toplevel_", "PLUS 2 3 t1\nQPRINT 1 t1\nRETURNT\n"},
    {"ProcedureCallAndReturn",
     "procedure q(object a)\nend procedure\nprocedure p()\nq(1)\nreturn\nend procedure\n", P,
     "PROC q 1\nRETURNP p\nRETURNP p\n"},
    {"FunctionEndsWithBadReturn",
     "function f(object a)\nif a then return 1 end if\nend function\n", "f",
     "IF a @7\nRETURNF f 1\nBADRETURNF\n"},

    // Declarations.
    {"ConstantsAreAssignedAtTopLevel",
     "constant c = 1, d = c\nobject x\nx = d\n", "_toplevel_",
     "ASSIGN 1 c\nASSIGN c d\nASSIGN d x\nRETURNT\n"},
    {"GlobalReadIsCheckedOncePerBlock",
     "object x, y\nif 1 then y = x end if\ny = x\ny = x\n", "_toplevel_",
     "IF 1 @9\nGLOBAL_INIT_CHECK x\nASSIGN x y\nGLOBAL_INIT_CHECK x\nASSIGN x y\nASSIGN x y\n"
     "RETURNT\n"},
    {"RedefinedBuiltinMeansTheNewRoutine",
     "procedure length(object x)\n? x\nend procedure\nlength(1)\n", "_toplevel_",
     "PROC length 1\nRETURNT\n"},

    // Options.
    {"TypeCheckOffKeepsCheapChecks",
     "without type_check\nfunction f()\nreturn 1\nend function\ninteger x\natom y\nx = f()\ny = f()\n",
     "_toplevel_", "PROC f x\nINTEGER_CHECK x\nPROC f y\nRETURNT\n"},
    {"TypeCheckOnChecksAtoms", "function f()\nreturn 1\nend function\natom y\ny = f()\n", "_toplevel_",
     "PROC f y\nATOM_CHECK y\nRETURNT\n"},
    {"ProfiledLine", "with profile\n? 1\n", "_toplevel_", "STARTLINE 2\nQPRINT 1 1\nRETURNT\n"},
    {"ProfiledConstantLineHasNoStartline", "with profile\nconstant c = 1\n? c\n", "_toplevel_",
     "ASSIGN 1 c\nSTARTLINE 3\nQPRINT 1 c\nRETURNT\n"},

    // Tracing.
    {"TracedAssignment", "with trace\nobject x\nx = 1\n", "_toplevel_",
     "STARTLINE 3\nASSIGN 1 x\nDISPLAY_VAR x\nRETURNT\n"},
    {"TracedInRussian", "с трассир -- трассировка\nобъект x\nx = 1\n", "_toplevel_",
     "STARTLINE 3\nASSIGN 1 x\nDISPLAY_VAR x\nRETURNT\n"},
    {"TracedRoutine", "with trace\nprocedure p(object a)\nend procedure\n", P,
     "ERASE_PRIVATE_NAMES p\nDISPLAY_VAR a\nUPDATE_GLOBALS\nSTARTLINE 3\nERASE_PRIVATE_NAMES p\n"
     "RETURNP p\n"},
    {"ElseLineHasNoStartline",
     "with trace\nprocedure p(object a)\nif a then\n? 1\nelse\n? 2\nend if\nend procedure\n", P,
     "ERASE_PRIVATE_NAMES p\nDISPLAY_VAR a\nUPDATE_GLOBALS\nSTARTLINE 3\nIF a @18\nSTARTLINE 4\n"
     "QPRINT 1 1\nELSE @23\nSTARTLINE 6\nQPRINT 1 2\nSTARTLINE 8\nERASE_PRIVATE_NAMES p\nRETURNP p\n"},
    {"TracedLoop", "with trace\nfor i = 1 to 2 do\nend for\n", "_toplevel_",
     "STARTLINE 2\nFOR_I 1 2 1 _toplevel_ i @19\nDISPLAY_VAR i\nSTARTLINE 3\n"
     "ENDFOR_INT_UP1 @10 2 i 1\nERASE_SYMBOL i\nRETURNT\n"},

    {"ElsifConditionCheckHoldsForItsBranchOnly",
     "object x, a\na = 1\nif a then\nelsif x then\nend if\n? x\n", "_toplevel_",
     "ASSIGN 1 a\nIF a @9\nELSE @14\nGLOBAL_INIT_CHECK x\nIF x @14\nGLOBAL_INIT_CHECK x\nQPRINT 1 x\n"
     "RETURNT\n"},
    {"CheckInSkippableArgumentHoldsForNothing",
     "object x, a\na = 0\nif a and length(x) then end if\n? x\n", "_toplevel_",
     "ASSIGN 0 a\nSC1_AND_IF a t1 @16\nGLOBAL_INIT_CHECK x\nLENGTH x t2\nIF t2 @16\nGLOBAL_INIT_CHECK x\n"
     "QPRINT 1 x\nRETURNT\n"},
    {"TypeCallAfterAssignment",
     "type small(integer n)\nreturn n < 10\nend type\nsmall s\ns = 5\n", "_toplevel_",
     "ASSIGN_I 5 s\nPROC small s t1\nTYPE_CHECK\nRETURNT\n"},
};

// Each row becomes its own test, for example
// Shapes/ParserShapeTest.CompilesToTheExpectedIL/IfWithoutElse, so a single shape can be run with
// a filter.
INSTANTIATE_TEST_SUITE_P(Shapes, ParserShapeTest, ::testing::ValuesIn(ShapeCases), CaseName);

// A program that does not compile and the start of its report: the file,
// the line and the message.
struct ErrorCase {
    const char* name;
    // The source has to stop at the error the row is about. An earlier mistake would end the
    // compilation first and change both the line and the message.
    const char* source;
    // Passed to Compile as UiLanguage: rows with 1 expect the English wording, rows with 2 the
    // Russian one.
    int language;
    // Only the beginning of the report has to match, so the text may stop early. GlobalVariable,
    // for instance, ends after "must be followed by:" and leaves out the list that
    // GlobalFollowedByNumber spells out.
    const char* report;
};

class ParserErrorTest : public ParserTest, public ::testing::WithParamInterface<ErrorCase> {};

// The report is cut to the length of the expected text before comparing, so whatever follows the
// message is ignored. On failure the full report is printed.
TEST_P(ParserErrorTest, ReportsTheMessage) {
    const ErrorCase& c = GetParam();
    // Both files are written for every row, though only AmbiguousGlobal includes them. Each
    // declares a global x, so an unqualified x in main.vnw has two candidates and can't be
    // resolved.
    Write("a.vnw", "global integer x\n");
    Write("b.vnw", "global integer x\n");
    std::string report = ErrorReport(c.source, c.language);
    EXPECT_EQ(report.substr(0, std::string(c.report).size()), c.report) << report;
}

const ErrorCase ErrorCases[] = {
    {"MissingThen", "procedure p()\nobject x\nif 1 x = 1 end if\nend procedure\n", 1,
     "main.vnw:3\nSyntax error - expected to see possibly 'then', not a variable\n"},
    {"MissingThenRussian", "процедура p()\nобъект x\nесли 1 x = 1 стоп если\nстоп процедура\n", 2,
     "main.vnw:3\nздесь, видимо, требуется 'то-then', а не переменная\n"_cp866},
    {"Undeclared", "x = 1\n", 1, "main.vnw:1\nx has not been declared\n"},
    {"UndeclaredRussian", "x = 1\n", 2, "main.vnw:1\nимя x должно быть объявлено\n"_cp866},
    {"AmbiguousGlobal", "include a.vnw\ninclude b.vnw\nx = 1\n", 1,
     "main.vnw:3\nA namespace qualifier is needed to resolve x.\n"
     "x is defined as a global symbol in:\n    ./a.vnw\n    ./b.vnw\n\n"},
    {"TooManyArguments", "function f(object a)\nreturn a\nend function\n? f(1, 2)\n", 1,
     "main.vnw:4\nf takes only 1 argument\n"},
    {"TooManyArgumentsRussian", "function f(object a)\nreturn a\nend function\n? f(1, 2)\n", 2,
     "main.vnw:4\nf требует только 1 аргумента\n"_cp866},
    {"TooFewArguments", "function f(object a, object b)\nreturn a\nend function\n? f(1)\n", 1,
     "main.vnw:4\nf takes 2 arguments\n"},
    {"NoArgumentForOne", "function f(object a)\nreturn a\nend function\n? f()\n", 1,
     "main.vnw:4\nSyntax error - expected to see an expression, not ')'\n"},
    {"CommaForNone", "function f()\nreturn 1\nend function\n? f(,)\n", 1,
     "main.vnw:4\nf takes only 0 arguments\n"},
    {"DollarOutsideSubscript", "? $\n", 1, "main.vnw:1\n'$' must only appear between '[' and ']'\n"},
    {"PrefixOperatorTwice", "? - - 1\n", 1,
     "main.vnw:1\nSyntax error - expected to see an expression, not '-'\n"},
    {"ProcedureInExpression", "procedure q()\nend procedure\n? q\n", 1,
     "main.vnw:3\nSyntax error - expected to see an expression, not a procedure\n"},
    {"AssignLoopVariable", "for i = 1 to 2 do i = 1 end for\n", 1,
     "main.vnw:1\nmay not assign to a for-loop variable\n"},
    {"ConstantNotInItsOwnValue", "constant c = c + 1\n", 1, "main.vnw:1\nc has not been declared\n"},
    // The name after the value is read while the constant is hidden.
    {"AssignConstant", "constant c = 1\nc = 2\n", 1,
     "main.vnw:2\nmay not change the value of a constant\n"},
    {"NoAssignmentOperator", "object x\nx 1\n", 1,
     "main.vnw:2\nSyntax error - expected to see =, +=, -=, *=, /= or &=\n"},
    {"ReturnAtTopLevel", "return\n", 1, "main.vnw:1\nreturn must be inside a procedure or function\n"},
    {"ExitInRoutineOutsideLoop", "procedure p()\nexit\nend procedure\n", 1,
     "main.vnw:2\nexit statement must be inside a loop\n"},
    {"ExitAtTopLevel", "exit\n", 1, "main.vnw:1\nexit must be inside a loop\n"},
    {"ForWithoutName", "for 1 = 1 to 2 do end for\n", 1,
     "main.vnw:1\na loop variable name is expected here\n"},
    {"LoopVariableIsAParameter", "procedure p(integer i)\nfor i = 1 to 2 do end for\nend procedure\n",
     1, "main.vnw:2\nattempt to redefine i\n"},
    {"LoopVariableGoneAfterLoop", "for i = 1 to 2 do end for\n? i\n", 1,
     "main.vnw:2\ni has not been declared\n"},
    {"SliceEndsTheFactor", "sequence s\ns = {1, 2}\n? s[1..2][1]\n", 1,
     "main.vnw:3\nunknown command\n"},
    {"FunctionCallAsStatementInRoutine",
     "function f()\nreturn 1\nend function\nprocedure p()\nf()\nend procedure\n", 1,
     "main.vnw:5\nSyntax error - expected to see possibly 'end', not a function\n"},
    {"EndOfFileInRoutine", "procedure p()\n", 1,
     "main.vnw:2\nSyntax error - expected to see possibly 'end', not the end of file\n"},
    {"Redeclared", "integer x\ninteger x\n", 1, "main.vnw:2\nattempt to redefine x\n"},
    {"DeclarationWithoutName", "integer 1\n", 1, "main.vnw:1\na name is expected here\n"},
    {"PrivateWithoutName", "procedure p()\ninteger 1\nend procedure\n", 1,
     "main.vnw:2\na variable name is expected here\n"},
    {"ParameterWithoutType", "procedure p(1)\nend procedure\n", 1, "main.vnw:1\na type is expected here\n"},
    {"ParameterTypeUndeclared", "function f(foo x)\nreturn x\nend function\n", 1,
     "main.vnw:1\nfoo has not been declared\n"},
    {"ParameterWithoutName", "procedure p(integer)\nend procedure\n", 1,
     "main.vnw:1\na parameter name is expected here\n"},
    {"ParameterListEndsAfterComma", "function f(integer x, )\n", 1,
     "main.vnw:1\nexpected to see a parameter declaration, not ')'\n"},
    {"ParametersWithoutComma", "function f(integer x y)\n", 1,
     "main.vnw:1\nbadly-formed list of parameters - expected ',' or ')'\n"},
    {"TypeWithTwoParameters", "type t(integer a, integer b)\n", 1,
     "main.vnw:1\ntypes must have exactly one parameter\n"},
    {"FunctionWithoutReturn", "function f()\nend function\n", 1,
     "main.vnw:2\nno value returned from function\n"},
    {"TypeWithoutReturn", "type t(object x)\nend type\n", 1,
     "main.vnw:2\ntype must return true / false value\n"},
    {"UnknownOption", "with foo\n", 1, "main.vnw:1\nunknown with/without option\n"},
    {"DigitOptionAfterWithout", "without 5\n", 1, "main.vnw:1\nunknown with/without option\n"},
    {"ProfileTime", "with profile_time\n", 1,
     "main.vnw:1\nprofile_time-проф_вр is not supported in Vorlan for Linux\n"_cp866},
    {"GlobalFollowedByNumber", "global 1\n", 1,
     "main.vnw:1\n'global' must be followed by:\n    <a type>, 'constant', 'procedure', 'type' or "
     "'function'\n"},
    {"GlobalVariable", "object x\nglobal x\n", 1, "main.vnw:2\n'global' must be followed by:\n"},
    {"GlobalUndeclared", "global z\n", 1, "main.vnw:1\nz has not been declared\n"},
    {"FunctionResultUnused", "function f()\nreturn 1\nend function\nf()\n", 1,
     "main.vnw:4\nfunction result must be assigned or used\n"},
    {"IllegalCharacter", "`\n", 1, "main.vnw:1\nillegal character\n"},
    {"UnknownCommand", "then\n", 1, "main.vnw:1\nunknown command\n"},
};

// ValuesIn takes its rows from the array itself, so adding a row to ErrorCases is enough to add a
// test.
INSTANTIATE_TEST_SUITE_P(Errors, ParserErrorTest, ::testing::ValuesIn(ErrorCases), CaseName);

// A program that compiles with warnings, and all of its warnings.
struct WarningCase {
    const char* name;
    const char* source;
    // The full text of the warnings joined together, unlike the report of ErrorCase, which is only
    // a beginning.
    const char* warnings;
};

class ParserWarningTest : public ParserTest, public ::testing::WithParamInterface<WarningCase> {};

// The program must compile to the end here, since the warnings are read from PendingWarnings after
// Compile returns. Comparing the whole text makes an unexpected additional warning fail the row
// too.
TEST_P(ParserWarningTest, CollectsTheWarnings) {
    const WarningCase& c = GetParam();
    Compile(c.source);
    EXPECT_EQ(Warnings(), c.warnings);
}

// f writes to the screen, so skipping its call changes what the program does.
#define EFFECT_FUNCTION "function f(object x)\nputs(1, \"\")\nreturn x\nend function\nobject a\na = 1\n"

// A call is reported when it is the right operand of a short-circuiting "and" in a condition.
// Outside a condition, or inside the arguments of a call, "and" is the plain operator that
// evaluates both sides. The unreachable-code warnings carry the line of the statement that can't
// run, not of the return, exit or abort before it. OptionsAccepted pairs with two error rows:
// "with 5" and "without profile_time" compile, while "without 5" and "with profile_time" are
// errors.
const WarningCase WarningCases[] = {
    {"CallInConditionMayBeSkipped", EFFECT_FUNCTION "if a and f(a) then end if\n",
     "Warning: main.vnw:7 - call to f() might be short-circuited\n"},
    {"NoShortCircuitOutsideConditions", EFFECT_FUNCTION "a = a and f(a)\n", ""},
    {"NoShortCircuitInArguments", EFFECT_FUNCTION "if f(a and f(a)) then end if\n", ""},
    {"StatementAfterReturn", "procedure p()\nreturn\n? 1\nend procedure\n",
     "Warning: main.vnw:3 - statement after return-выдать will never be executed\n"_cp866},
    {"ReturnBeforeEnd", "procedure p()\nreturn\nend procedure\n", ""},
    {"StatementAfterExit", "while 1 do\nexit\n? 1\nend while\n",
     "Warning: main.vnw:3 - statement after exit-выйти will never be executed\n"_cp866},
    {"StatementAfterAbort", "abort(1)\n? 1\n",
     "Warning: main.vnw:2 - statement after abort()-прервать() will never be executed\n"_cp866},
    {"BuiltinRedefined", "procedure length(integer x)\nend procedure\n",
     "Warning: built-in routine length() redefined\n"},
    {"OptionsAccepted",
     "with trace -- comment\nwith trace--the rest is skipped\nwith 5\nwithout profile_time\nwithout trace\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Warnings, ParserWarningTest, ::testing::ValuesIn(WarningCases), CaseName);

// A loop variable may take the name of a builtin, unlike that of a parameter, which is refused in
// LoopVariableIsAParameter. The builtin has to be reachable again once the loop ends.
TEST_F(ParserTest, LoopVariableMayHideABuiltinForTheLoopOnly) {
    Compile("for length = 1 to 2 do ? length end for\n? length({1, 2})\n");
    std::string listing = Listing();
    // Inside the loop the name is an ordinary operand of the print, with no LENGTH instruction
    // made for it.
    EXPECT_NE(listing.find("QPRINT 1 length\n"), std::string::npos) << listing;
    // After the loop the same name is the builtin again. Its argument appears as the single
    // literal {1,2}, since both elements are literals; a list with a variable in it is built by
    // RIGHT_BRACE_2 instead. The search stops at "t" so that the number of the temporary doesn't
    // matter.
    EXPECT_NE(listing.find("LENGTH {1,2} t"), std::string::npos) << listing;
}

TEST_F(ParserTest, GlobalsOfAnIncludedFileAreVisible) {
    // The three kinds of global that main.vnw goes on to use: variables, a constant and a
    // procedure.
    Write("lib.vnw",
          "global integer x, y\nglobal constant c = 1\nglobal procedure q()\nend procedure\n");
    Compile("include lib.vnw\nx = c\ny = c\nq()\n");
    // Top-level code of the included file lands in the same listing, at the place of the include,
    // so c gets its value before main.vnw reads it. That is why neither read of c needs a
    // GLOBAL_INIT_CHECK. The stores into integer variables use ASSIGN_I with no INTEGER_CHECK
    // after them.
    EXPECT_EQ(Listing(), "ASSIGN 1 c\nASSIGN_I c x\nASSIGN_I c y\nPROC q\nRETURNT\n");
}

// Without "global" the variable can be used by lib.vnw itself, which assigns it, but the including
// file doesn't see it.
TEST_F(ParserTest, FileLocalNamesStayInTheirFile) {
    Write("lib.vnw", "integer hidden\nhidden = 1\n");
    // 40 is the length of the expected text: 11 characters for "main.vnw:2" with its line end, and
    // 29 for the message with its own.
    EXPECT_EQ(ErrorReport("include lib.vnw\nhidden = 2\n").substr(0, 40),
              "main.vnw:2\nhidden has not been declared\n");
}

// Expressions and statements are tried separately, as each is a way to recurse in the parser, and
// both must end in the same message.
TEST_F(ParserTest, NestingDeeperThanTheLimitIsAnError) {
    const std::string message = "expressions or statements are nested too deeply\n";
    // As many parentheses as the limit are already too many, so the expression around them takes
    // up a level as well. They are properly closed, which leaves the depth as the only thing wrong
    // with the program.
    std::string parens = "? " + std::string(MaxNestingDepth, '(') + "1" +
                         std::string(MaxNestingDepth, ')') + "\n";
    std::string report = ErrorReport(parens);
    EXPECT_EQ(report.substr(0, 11 + message.size()), "main.vnw:1\n" + message);
    std::string ifs;
    for (int i = 0; i <= MaxNestingDepth; i++) ifs += "if 1 then\n";
    std::string where = "main.vnw:" + std::to_string(MaxNestingDepth + 1) + "\n";
    report = ErrorReport(ifs);
    // The length of the position is taken from where, because the number of digits in the line
    // depends on MaxNestingDepth. In the parentheses test above it is fixed at 11 characters.
    EXPECT_EQ(report.substr(0, where.size() + message.size()), where + message);
}

// The sum can be written straight into its target, as "PLUS_I a b x" shows in the IntegerSum row,
// yet its temporary still takes a place in the frame: two parameters, one private and one
// temporary make 4.
TEST_F(ParserTest, FrameSizeCountsPrivatesAndTemporaries) {
    Compile("procedure p(object a, object b)\nobject c\nc = a + b\nend procedure\n");
    EXPECT_EQ(MaxFrameSize, 4);  // a, b, c and the temporary of the sum
}

TEST_F(ParserTest, RussianAndEnglishKeywordsMix) {
    // Blocks are opened in one language and closed in the other, and the message language stays at
    // 1. Compared with OperatorAssignOnInteger, where "integer x" gives PLUS1_I with nothing after
    // it, here the sum is a PLUS1 followed by an INTEGER_CHECK. The loop test starts at position
    // 3, after the two places of the opening check, so ENDWHILE jumps back to @3 and the exit goes
    // to @15.
    Compile("процедура p(целое x)\nпока x < 10 цикл x += 1 end пока\nend procedure\n");
    // The Russian type name checks like its twin, but only the English one
    // lets the emitter choose integer-only instructions.
    EXPECT_EQ(Listing("p"),
              "INTEGER_CHECK x\nLESS_IFW x 10 @15\nPLUS1 x 0 x\nINTEGER_CHECK x\nENDWHILE @3\nRETURNP p\n");
}

}  // namespace
