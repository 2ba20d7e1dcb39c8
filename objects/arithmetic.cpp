// The operation table and the element-wise walk over sequences.
#include "objects/arithmetic.h"

#include <cerrno>
#include <cmath>
#include <vector>

#include "objects/failure.h"
#include "objects/random.h"
#include "platform/c_library.h"
#include "platform/cp866.h"

namespace {

// In the order of ArithmeticFailure.
constexpr MessagePair kFailureMessages[] = {
    {"attempt to divide by 0", "деление на ноль не допускается"_cp866},
    {"can't get remainder of a number divided by 0", "остаток от деления на ноль не существует"_cp866},
    {"bitwise operations are limited to 32-bit numbers", "битовые операции ограничены 32-битными числами"_cp866},
    {"can't raise 0 to power <= 0", "возведение 0 в степень <= 0 не допускается"_cp866},
    {"can't raise negative number to non-integer power",
     "возведение отрицательного числа в нецелую степень не допускается"_cp866},
    {"attempt to take square root of a negative number",
     "извлечение квадратного корня из отрицательного числа не допускается"_cp866},
    {"may only take log of a positive number", "взятие логарифма отрицательного числа не допускается"_cp866},
};
static_assert(std::size(kFailureMessages) == std::size_t(ArithmeticFailure::NonPositiveLog) + 1);

constexpr MessagePair kMathFunctionError{"math function %s error", "ошибка в математической функции - %s"_cp866};

// The names of MathErrorKind 1..6; 0 and anything else is "internal".
constexpr const char* kMathErrorNames[] = {"internal",  "domain",               "singularity",         "overflow",
                                           "underflow", "loss of significance", "loss of significance"};

constexpr MessagePair kLengthsDiffer = {"sequence lengths are not the same (%ld != %ld)",
                                        "длины рядов не идентичны (%ld != %ld)"_cp866};

// ---- math-library calls ------------------------------------------------------

// The C library reports an error of its math functions in errno: EDOM for a
// domain error, ERANGE for a result too large (then infinite) or too small
// (then 0 or subnormal). Pole errors (log 0, 0 to a negative power) also give
// ERANGE and an infinite result, but they are refused with their own
// messages before the call, so here an infinite result is an overflow.
// (platform/c_library.h reads the report; MinGW's library lacks
// math_errhandling and adds the floating-point flags.)
#ifdef math_errhandling
static_assert(math_errhandling & MATH_ERRNO, "the math library must report errors in errno");
#endif

[[noreturn]] [[gnu::cold]] void math_error(int reported, double result) {
    MathErrorHook(reported == EDOM ? MATH_DOMAIN : std::isinf(result) ? MATH_OVERFLOW : MATH_UNDERFLOW);
}

// The fresh double of a math-library call, run with its error report
// cleared so that an error it reports ends the run through MathErrorHook.
template <class Call>
object math_result(Call call) {
    clear_math_error();
    double r = call();
    if (int e = math_error_reported(r)) [[unlikely]] math_error(e, r);
    return new_double(r);
}

// ---- double entries that need more than one line -------------------------

object double_divide(double x, double y) {
    if (y == 0.0) arithmetic_failure(ArithmeticFailure::DivideByZero);
    return new_double(x / y);
}

object double_remainder(double x, double y) {
    if (y == 0.0) arithmetic_failure(ArithmeticFailure::RemainderByZero);
    return new_double(x - std::trunc(x / y) * y);
}

object double_power(double x, double y) {
    if (x == 0.0 && y <= 0.0) arithmetic_failure(ArithmeticFailure::ZeroToPower);
    if (x < 0.0 && std::floor(y) != y) arithmetic_failure(ArithmeticFailure::NegativeToFraction);
    return math_result([=] { return host_pow(x, y); });
}

// A bitwise operand: -2147483648.0 ... 4294967295.0 (a NaN fails too),
// truncated toward zero, low 32 bits kept.
std::uint32_t bitwise_operand(double x) {
    if (!(x >= -2147483648.0 && x <= 4294967295.0)) arithmetic_failure(ArithmeticFailure::BitwiseRange);
    return std::uint32_t(std::int64_t(x));
}

// The 32-bit result read as signed.
object bitwise_result(std::uint32_t r) { return integer_or_double(std::int32_t(r)); }

object double_sqrt(double x, double) {
    if (x < 0.0) arithmetic_failure(ArithmeticFailure::NegativeSqrt);
    return math_result([=] { return std::sqrt(x); });
}

object double_log(double x, double) {
    if (x <= 0.0) arithmetic_failure(ArithmeticFailure::NonPositiveLog);
    return math_result([=] { return std::log(x); });
}

object double_sin(double x, double) { return math_result([=] { return std::sin(x); }); }
object double_cos(double x, double) { return math_result([=] { return std::cos(x); }); }
object double_tan(double x, double) { return math_result([=] { return std::tan(x); }); }
object double_arctan(double x, double) { return math_result([=] { return std::atan(x); }); }

object double_floor(double x, double) {
    double f = std::floor(x);
    return std::fabs(f) < 1073741823.0 ? object(f) : new_double(f);  // strict bound
}

// Math functions of an integer are those of its exact double.
template <DoubleEntry entry>
object via_double(object a, object b) {
    return entry(double(a), double(b));
}

// ---- the table -----------------------------------------------------------

struct TableRow {
    int opcode;
    OperationRow row;
};

// The comparisons of doubles are those of arithmetic.h.
constexpr TableRow kRows[] = {
    {LESS, {integer_less, [](double x, double y) -> object { return real_less(x, y); }}},
    {GREATEREQ, {integer_greatereq, [](double x, double y) -> object { return real_greatereq(x, y); }}},
    {EQUALS, {integer_equals, [](double x, double y) -> object { return real_equals(x, y); }}},
    {NOTEQ, {integer_noteq, [](double x, double y) -> object { return real_noteq(x, y); }}},
    {LESSEQ, {integer_lesseq, [](double x, double y) -> object { return real_lesseq(x, y); }}},
    {GREATER, {integer_greater, [](double x, double y) -> object { return real_greater(x, y); }}},
    // -0.0 == 0.0, so negative zero is false; a NaN is true.
    {NOT, {integer_not, [](double x, double) -> object { return x == 0.0; }}},
    {AND, {integer_and, [](double x, double y) -> object { return x != 0.0 && y != 0.0; }}},
    {OR, {integer_or, [](double x, double y) -> object { return x != 0.0 || y != 0.0; }}},
    {XOR, {integer_xor, [](double x, double y) -> object { return (x != 0.0) != (y != 0.0); }}},
    {PLUS, {integer_plus, [](double x, double y) { return new_double(x + y); }}},
    {MINUS, {integer_minus, [](double x, double y) { return new_double(x - y); }}},
    {UMINUS, {integer_uminus, [](double x, double) { return new_double(-x); }}},
    {MULTIPLY, {integer_multiply, [](double x, double y) { return new_double(x * y); }}},
    {DIVIDE, {integer_divide, double_divide}},
    {REMAINDER, {integer_remainder, double_remainder}},
    {POWER, {integer_power, double_power}},
    {AND_BITS, {integer_and_bits,
                [](double x, double y) { return bitwise_result(bitwise_operand(x) & bitwise_operand(y)); }}},
    {OR_BITS, {integer_or_bits,
               [](double x, double y) { return bitwise_result(bitwise_operand(x) | bitwise_operand(y)); }}},
    {XOR_BITS, {integer_xor_bits,
                [](double x, double y) { return bitwise_result(bitwise_operand(x) ^ bitwise_operand(y)); }}},
    {NOT_BITS, {integer_not_bits, [](double x, double) { return bitwise_result(~bitwise_operand(x)); }}},
    {SQRT, {via_double<double_sqrt>, double_sqrt}},
    {SIN, {via_double<double_sin>, double_sin}},
    {COS, {via_double<double_cos>, double_cos}},
    {TAN, {via_double<double_tan>, double_tan}},
    {ARCTAN, {via_double<double_arctan>, double_arctan}},
    {LOG, {via_double<double_log>, double_log}},
    {FLOOR, {[](object a, object) { return a; }, double_floor}},
    {RAND, {integer_rand, double_rand}},
};

constexpr std::array<OperationRow, MAX_OPCODE + 1> build_table() {
    std::array<OperationRow, MAX_OPCODE + 1> table{};
    for (const TableRow& r : kRows) table[r.opcode] = r.row;
    return table;
}

// ---- the element-wise walk -----------------------------------------------

// One level of the walk: the operands at this depth, each a sequence or an
// atom that pairs with every element of the other, and the result being
// filled. The walk keeps its levels on a heap stack, so nesting depth costs
// no machine stack.
struct Level {
    const SequenceBlock* a;  // null: every element pairs with a_atom
    const SequenceBlock* b;  // null: every element pairs with b_atom
    object a_atom, b_atom;
    object* out;  // result elements, out[1..n]
    std::int32_t i, n;
};

// op on one pair. Two atoms give the result at once; otherwise the result is
// a new sequence of the operands' common length, pushed for the walk to fill.
object operate(const OperationRow& row, object a, object b, std::vector<Level>& pending) {
    if (is_integer(a) && is_integer(b)) return row.integer(a, b);
    const SequenceBlock* sa = is_sequence(a) ? sequence_block(a) : nullptr;
    const SequenceBlock* sb = is_sequence(b) ? sequence_block(b) : nullptr;
    if (!sa && !sb) return row.real(as_double(a), as_double(b));
    if (sa && sb && sa->length != sb->length) ReportFailure(kLengthsDiffer, long(sa->length), long(sb->length));
    std::int32_t n = sa ? sa->length : sb->length;
    SequenceBlock* result = new_sequence(n);
    pending.push_back({sa, sb, a, b, elements(result), 0, n});
    return make_sequence(result);
}

object walk(const OperationRow& row, object a, object b) {
    std::vector<Level> pending;
    object result = operate(row, a, b, pending);
    while (!pending.empty()) {
        Level& level = pending.back();
        if (level.i == level.n) {
            pending.pop_back();
            continue;
        }
        std::int32_t i = ++level.i;
        object* slot = level.out + i;
        object ai = level.a ? elements(level.a)[i] : level.a_atom;
        object bi = level.b ? elements(level.b)[i] : level.b_atom;
        *slot = operate(row, ai, bi, pending);  // may push, moving `level`
    }
    return result;
}

// floor(q), consuming q.
object floor_of(object q) {
    object r = walk(OperationTable[FLOOR], q, 0);
    release_object(q);
    return r;
}

}  // namespace

constinit const std::array<OperationRow, MAX_OPCODE + 1> OperationTable = build_table();

void arithmetic_failure(ArithmeticFailure failure) { ReportFailure(kFailureMessages[int(failure)]); }

void MathErrorHook(int kind) {
    bool known = kind >= MATH_DOMAIN && kind <= MATH_PARTIAL_LOSS;
    ReportFailure(kMathFunctionError, kMathErrorNames[known ? kind : 0]);
}

object integer_floor_div(object a, object b) {
    if (b == 0) arithmetic_failure(ArithmeticFailure::DivideByZero);
    if (b >= 1 && a >= 0) return a / b;
    double q = std::floor(double(a) / double(b));
    return std::fabs(q) <= 1073741823.0 ? object(q) : new_double(q);
}

object integer_power(object a, object n) {
    if (a == 2 && n >= 0 && n < 30) return object(1) << n;
    if (a == 0 && n <= 0) arithmetic_failure(ArithmeticFailure::ZeroToPower);
    if (n == 0) return 1;
    if (n >= 1 && n <= 4 && a >= -178 && a <= 178) {  // 178^4 < 2^30
        object r = a;
        for (object k = 1; k < n; ++k) r *= a;
        return r;
    }
    return double_power(double(a), double(n));  // its refusals were made above (n is whole)
}

object apply_binary(int opcode, object a, object b) {
    if (opcode == FLOOR_DIV) {
        if (is_integer(a) && is_integer(b)) return integer_floor_div(a, b);
        return floor_of(walk(OperationTable[DIVIDE], a, b));
    }
    return walk(OperationTable[opcode], a, b);
}

object apply_unary(int opcode, object a) {
    switch (opcode) {
    case DIV2:
        return is_integer(a) ? integer_div2(a) : walk(OperationTable[DIVIDE], a, 2);
    case FLOOR_DIV2:
        return is_integer(a) ? integer_floor_div2(a) : floor_of(walk(OperationTable[DIVIDE], a, 2));
    default:
        return walk(OperationTable[opcode], a, 0);
    }
}

object atom_op(int opcode, object a, object b) {
    const OperationRow& row = OperationTable[opcode];
    return is_integer(a) && is_integer(b) ? row.integer(a, b) : row.real(as_double(a), as_double(b));
}
