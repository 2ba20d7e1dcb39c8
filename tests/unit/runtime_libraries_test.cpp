// Libraries and C routines driven alone: every refusal of open_dll,
// define_c_proc/func, library variables, c_proc/c_func and call_back in both
// languages, and handles that open_dll never gave.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "executor/executor.h"
#include "objects_ops_support.h"
#include "platform/cp866.h"
#include "runtime/exit.h"
#include "runtime/libraries.h"

namespace {

using objects_ops_test::expect_failure_texts;
using objects_ops_test::FailureCase;
using objects_ops_test::ObjectsTest;

// Elements are numbered from 1, hence the increment before each store. An empty list gives the
// empty sequence, which the cases use both as "no arguments" and as "a sequence where an atom
// belongs".
object Seq(std::initializer_list<object> items) {
    SequenceBlock* s = new_sequence(std::int32_t(items.size()));
    std::int32_t i = 0;
    for (object x : items) elements(s)[++i] = x;
    return make_sequence(s);
}

object Str(const char* text) { return new_string(text); }
// A text of n letters for the length checks. The temporary string lives until Str has returned, so
// its pointer stays valid for the call.
object Long(int n) { return Str(std::string(std::size_t(n), 'a').c_str()); }
// Asks open_dll for the C library at each use, so every case starts from a handle that open_dll
// really gave and fails only for the reason it names.
object Libc() { return machine_open_dll(Str("libc.so.6")); }

// Packs the four parts into the single argument the machine call takes. A library handle as
// `where` goes with a name to look up; an empty sequence goes with the address of machine code,
// given bare or as {'+', address}. The result is a routine number for rt_c_func and rt_c_proc, or
// -1 if the name is not found.
object Define(object where, object name, object types, object result) {
    return machine_define_c(Seq({where, name, types, result}));
}
// abs from the C library with these argument and result types.
object Abs(object types, object result) { return Define(Libc(), Str("abs"), types, result); }

// Routines for call_back: a procedure, and functions of 1 and 10 parameters.
RoutineRecord Routine(std::int32_t token, std::int32_t parameters) {
    // The braces set every other field to zero, so a routine here has nothing but its token and
    // its parameter count; that is enough for the checks of call_back, which never run it in these
    // tests.
    RoutineRecord r{};
    r.token = token;
    r.parameter_count = parameters;
    return r;
}
// These three records are globals because RoutineIds is handed their addresses, which must stay
// valid for as long as the ids are used.
RoutineRecord Procedure = Routine(TK_PROC_NAME, 1);
RoutineRecord OneParameter = Routine(TK_FUNC_NAME, 1);
// Ten parameters are refused by the standard form of call_back but accepted by the {'+', id} form,
// so this record serves both a refusal and a success.
RoutineRecord TenParameters = Routine(TK_FUNC_NAME, 10);

// Each row holds a label, a statement and its English and Russian messages. The statements are
// lambdas because the table is filled before any fixture runs: sequences and doubles are made only
// when a row is tried. In several rows everything is valid except one part, so the message shows
// which check fired. The type 4294967296 + C_INT equals C_INT in its low 32 bits and must still be
// refused, so the check has to see the whole value. The routine at 0xBEEF is refused for its
// argument count, before any jump to that address.
const FailureCase Refusals[] = {
    {"open_dll of an atom", [] { machine_open_dll(5); }, "name for open_dll() must be a sequence",
     "имя для open_dll() должно быть типа ряд"_cp866},
    {"open_dll of 1040 elements", [] { machine_open_dll(Long(1040)); }, "name for open_dll() is too long",
     "имя для open_dll() слишком длинное"_cp866},
    {"variable name an atom", [] { machine_library_variable(Seq({Libc(), 5})); }, "variable name must be a sequence",
     "имя переменной должно быть типа ряд"_cp866},
    {"variable name of 1040", [] { machine_library_variable(Seq({Libc(), Long(1040)})); },
     "variable name is too long", "имя переменной слишком длинное"_cp866},
    {"where a non-empty sequence", [] { Define(Seq({1}), Str("abs"), Seq({}), 0); },
     "first argument of define_c_proc/func must be an atom or an empty sequence",
     "первый аргумент define_c_proc/func должен быть атомом или пустым рядом"_cp866},
    {"machine code {address}", [] { Define(Seq({}), Seq({'+'}), Seq({}), 0); },
     "expected {'+', address} as second argument of define_c_proc/func",
     "ожидается {'+', адрес} как второй аргумент define_c_proc/func"_cp866},
    {"machine code {'-', address}", [] { Define(Seq({}), Seq({'-', 4096}), Seq({}), 0); },
     "unsupported calling convention - use '+' for CDECL",
     "неверное соглашение вызова - используйте '+' для CDECL"_cp866},
    {"routine name an atom", [] { Define(Libc(), 5, Seq({}), 0); }, "routine name must be a sequence",
     "имя подпрограммы должно быть типа ряд"_cp866},
    {"routine name of 1040", [] { Define(Libc(), Long(1040), Seq({}), 0); }, "routine name is too long",
     "имя подпрограммы слишком длинное"_cp866},
    {"types an atom", [] { Abs(C_INT, C_INT); }, "argument size list must be a sequence",
     "список величин аргументов должен быть типа ряд"_cp866},
    {"a type a sequence", [] { Abs(Seq({C_INT, Seq({})}), C_INT); }, "argument type may not be a sequence",
     "аргументы типа ряд недопустимы"_cp866},
    {"a type past the floating codes", [] { Abs(Seq({C_DOUBLE + 1}), C_INT); }, "Invalid argument type",
     "недопустимый тип аргумента"_cp866},
    {"a type past the object codes", [] { Abs(Seq({C_OBJECT + 1}), C_INT); }, "Invalid argument type",
     "недопустимый тип аргумента"_cp866},
    {"a type whose low 32 bits are valid", [] { Abs(Seq({new_double(4294967296.0 + C_INT)}), C_INT); },
     "Invalid argument type", "недопустимый тип аргумента"_cp866},
    {"result a sequence", [] { Abs(Seq({C_INT}), Seq({})); }, "return type must be an atom",
     "выдаваемая величина должна быть типа атом"_cp866},
    {"result between the ranges", [] { Abs(Seq({C_INT}), 0x05000000); }, "Invalid return type",
     "недопустимый тип выдаваемой величины"_cp866},
    {"routine number never defined", [] { rt_c_func(7, Seq({})); }, "c_proc/c_func: bad routine number (7)",
     "c_proc/c_func: неверный номер подпрограммы (7)"_cp866},
    {"routine number negative", [] { rt_c_proc(-1, Seq({})); }, "c_proc/c_func: bad routine number (-1)",
     "c_proc/c_func: неверный номер подпрограммы (-1)"_cp866},
    {"arguments an atom", [] { rt_c_func(Abs(Seq({C_INT}), C_INT), 5); },
     "c_proc/c_func: argument list must be a sequence", "c_proc/c_func: список аргументов должен быть типа ряд"_cp866},
    {"c_func of a procedure", [] { rt_c_func(Abs(Seq({C_INT}), 0), Seq({1})); }, "abs does not return a value",
     "abs does not return a value"},
    {"c_proc of a function", [] { rt_c_proc(Abs(Seq({C_INT}), C_INT), Seq({1})); }, "abs returns a value",
     "abs returns a value"},
    {"3 arguments for 1 type", [] { rt_c_func(Abs(Seq({C_INT}), C_INT), Seq({1, 2, 3})); },
     "C routine abs() needs 1 argument, not 3", "подпрограмма C abs() требует 1 аргумент, а не 3"_cp866},
    {"1 argument for 2 types", [] { rt_c_func(Abs(Seq({C_INT, C_INT}), C_INT), Seq({1})); },
     "C routine abs() needs 2 arguments, not 1", "подпрограмма C abs() требует 2 аргументs, а не 1"_cp866},
    {"a machine code routine's name",
     [] { rt_c_func(Define(Seq({}), 0xBEEF, Seq({C_INT}), C_INT), Seq({})); },
     "C routine machine code routine at beef() needs 1 argument, not 0",
     "подпрограмма C machine code routine at beef() требует 1 аргумент, а не 0"_cp866},
    {"a sequence for a number", [] { rt_c_func(Abs(Seq({C_INT}), C_INT), Seq({Seq({})})); },
     "arguments to C routines must be atoms", "аргументы подпрограмм C должны быть атомами"_cp866},
    {"a sequence for a double", [] { rt_c_func(Abs(Seq({C_DOUBLE}), C_INT), Seq({Seq({})})); },
     "arguments to C routines must be atoms", "аргументы подпрограмм C должны быть атомами"_cp866},
    {"an integer for a sequence", [] { rt_c_func(Abs(Seq({C_SEQUENCE}), C_INT), Seq({5})); },
     "passing an integer where a sequence is required", "здесь подано целое, а требуется ряд"_cp866},
    {"an atom for a sequence", [] { rt_c_func(Abs(Seq({C_SEQUENCE}), C_INT), Seq({new_double(2.5)})); },
     "passing an atom where a sequence is required", "здесь подан атом, а требуется ряд"_cp866},
    {"a sequence for an atom", [] { rt_c_func(Abs(Seq({C_OBJECT_FIRST}), C_INT), Seq({Seq({})})); },
     "passing a sequence where an atom is required", "здесь подан ряд, а требуется атом"_cp866},
    {"call_back of {'+'}", [] { machine_call_back(Seq({'+'})); },
     "call_back() argument must be routine_id, or {'+', routine_id}",
     "аргумент call_back() должен быть routine_id или {'+', routine_id}"_cp866},
    {"call_back of {'-', id}", [] { machine_call_back(Seq({'-', 0})); }, "for cdecl, use call_back({'+', routine_id})",
     "для cdecl используйте форму call_back({'+', routine_id})"_cp866},
    {"call_back of an id never given", [] { machine_call_back(3); }, "call_back: bad routine id\n",
     "функция call_back(): недопустимый номер подпрограммы\n"_cp866},
    {"call_back of a negative id", [] { machine_call_back(Seq({'+', -1})); }, "call_back: bad routine id\n",
     "функция call_back(): недопустимый номер подпрограммы\n"_cp866},
    {"call_back of a procedure", [] { machine_call_back(RoutineIds.id_of(&Procedure)); },
     "call-back routine must be a function or type", "подпрограмма call-back должна быть функцией или типом"_cp866},
    {"call_back of 10 parameters", [] { machine_call_back(RoutineIds.id_of(&TenParameters)); },
     "routine has too many parameters for call-back", "подпрограмма имеет слишком много аргументов"_cp866},
};

class LibrariesTest : public ObjectsTest {
protected:
    // Set in the parent process, so the children that run the failing statements start with it
    // already on.
    void SetUp() override { QuietExit = true; }  // no "Press Enter" wait in the failing children
};

// One loop covers the whole table, so a new refusal needs only a new row. The rows do not depend
// on each other, and each one opens the libraries and defines the routines it needs.
TEST_F(LibrariesTest, EveryRefusalEndsTheRunWithItsMessage) {
    for (const FailureCase& c : Refusals) expect_failure_texts(c);
}

// The opposite of the table: here nothing ends the run. A library or name that cannot be found is
// an ordinary result that the program can test for, 0 from open_dll and -1 from the lookups.
TEST_F(LibrariesTest, OnlyHandlesFromOpenDllFindNames) {
    const object libc = Libc();
    EXPECT_EQ(machine_open_dll(Str("no-such-library.so")), 0);
    // 0 is what a failed open_dll returns, so passing it on unchecked must give -1 and not an
    // ended run.
    EXPECT_EQ(Define(0, Str("abs"), Seq({C_INT}), C_INT), -1);
    // A number that open_dll never gave must be recognised as such and answered with -1, not used
    // as a library handle.
    EXPECT_EQ(Define(12345, Str("abs"), Seq({C_INT}), C_INT), -1);
    EXPECT_EQ(machine_library_variable(Seq({0, Str("environ")})), -1);
    // The handle is good this time and only the name is missing; the answer is the same -1 as for
    // a bad handle.
    EXPECT_EQ(machine_library_variable(Seq({libc, Str("no_such_variable")})), -1);
    // A name that is not there gives -1 before the types are looked at.
    EXPECT_EQ(Define(libc, Str("no_such_routine"), 5, Seq({})), -1);
    // The leading '+' is not part of the name looked up: the routine found is abs itself, as the
    // call with -3 giving 3 confirms.
    const object abs = Define(libc, Str("+abs"), Seq({C_INT}), C_INT);
    ASSERT_TRUE(is_integer(abs));
    object result = rt_c_func(abs, Seq({-3}));
    EXPECT_EQ(result, 3);
}

TEST_F(LibrariesTest, StandardCallBacksTakeUpToNineParametersAndCdeclAny) {
    // is_atom and not an exact value, because the address differs from run to run; the tests only
    // need to know that a callable address was given instead of a refusal.
    EXPECT_TRUE(is_atom(machine_call_back(RoutineIds.id_of(&OneParameter))));
    // The same ten-parameter function that the table sees refused as a bare id is accepted once
    // the id is wrapped with '+'.
    EXPECT_TRUE(is_atom(machine_call_back(Seq({'+', RoutineIds.id_of(&TenParameters)}))));
}

}  // namespace
