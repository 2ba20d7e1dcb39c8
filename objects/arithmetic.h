// Arithmetic, logical and bitwise operations on objects.
//
// Ownership: operands are borrowed (never consumed, never changed); every
// result is owned by the caller (an integer, or a fresh block with reference
// count 1). Failures end the run through ReportFailure and do not return.
//
// The executor tests both operand words for the integer tag and calls the
// inline integer entries below; anything else goes to `apply_binary` or
// `apply_unary`, which also cover the element-wise forms over sequences.
#pragma once

#include <array>
#include <cstdint>

#include "executor/opcodes.h"
#include "objects/object.h"

// The cold failures of the integer entries, kept out of line.
enum class ArithmeticFailure {
    DivideByZero,       // DIVIDE, FLOOR_DIV
    RemainderByZero,    // REMAINDER
    BitwiseRange,       // AND_BITS, OR_BITS, XOR_BITS, NOT_BITS
    ZeroToPower,        // POWER: 0 to a power <= 0
    NegativeToFraction, // POWER: negative base, fractional exponent
    NegativeSqrt,       // SQRT
    NonPositiveLog,     // LOG
};
[[noreturn]] void arithmetic_failure(ArithmeticFailure failure);

// Kinds of a math-library error, as the C library numbers them.
enum MathErrorKind {
    MATH_DOMAIN = 1,
    MATH_SINGULARITY = 2,
    MATH_OVERFLOW = 3,
    MATH_UNDERFLOW = 4,
    MATH_TOTAL_LOSS = 5,
    MATH_PARTIAL_LOSS = 6,
};
// Fails with "math function %s error", naming the kind ("internal" for an
// unknown one): the failure of a math-library call that reports an error.
[[noreturn]] void MathErrorHook(int kind);

// The object for a whole number that may fall outside the integer range.
inline object integer_or_double(std::int64_t r) {
    return r >= INTEGER_MIN && r <= INTEGER_MAX ? object(r) : new_double(double(r));
}

// The value of an atom (integer or AtomBlock) as a double. Callers reach it
// when the operands are not both integers, so the AtomBlock is laid out first.
inline double as_double(object a) {
    if (!is_integer(a)) [[likely]]
        return atom_value(a);
    return double(a);
}

// ---- integer entries: both operands are integer objects ------------------
// Unary entries take their operand in `a` and ignore `b`.

inline object integer_plus(object a, object b) {
    // Two 31-bit integers cannot overflow 32 bits; the sum leaves the integer
    // range exactly when r - 2^30, taken with wrap-around, is not negative.
    std::uint32_t r = std::uint32_t(a) + std::uint32_t(b);
    if (std::int32_t(r - 0x40000000u) < 0) [[likely]]
        return object(r);
    return new_double(double(std::int32_t(r)));
}

inline object integer_minus(object a, object b) {
    std::uint32_t r = std::uint32_t(a) - std::uint32_t(b);
    if (std::int32_t(r - 0x40000000u) < 0) [[likely]]
        return object(r);
    return new_double(double(std::int32_t(r)));
}

inline object integer_uminus(object a, object = 0) {
    return a == INTEGER_MIN ? new_double(-double(INTEGER_MIN)) : object(-a);
}

// The product is formed in 32 bits only under one of four cheap tests that
// bound it below 2^29; everything else is a double, even when it would fit.
// One operand in 8 bits and the other within 22, or one in 16 bits and the
// other within 14 (both ways round); each range is one unsigned comparison,
// and the first test is the one of x * 31, a variable times a small
// literal.
inline object integer_multiply(object a, object b) {
    auto within = [](object v, std::int32_t low, std::int32_t high) {
        return std::uint32_t(v) - std::uint32_t(low) <= std::uint32_t(high) - std::uint32_t(low);
    };
    if ((within(b, -128, 127) && within(a, -4194303, 4194303)) ||
        (within(a, -32768, 32767) && within(b, -16383, 16383)) ||
        (within(b, -32768, 32767) && within(a, -16383, 16383)) ||
        (within(a, -128, 127) && within(b, -4194303, 4194303)))
        return a * b;
    return new_double(double(a) * double(b));
}

inline object integer_divide(object a, object b) {
    if (b == 0) arithmetic_failure(ArithmeticFailure::DivideByZero);
    if (a % b == 0) return integer_or_double(std::int64_t(a) / b);  // only INTEGER_MIN / -1 overflows
    return new_double(double(a) / double(b));
}

inline object integer_remainder(object a, object b) {
    if (b == 0) arithmetic_failure(ArithmeticFailure::RemainderByZero);
    return a % b;  // the sign of a
}

object integer_floor_div(object a, object b);
object integer_power(object a, object b);

inline object integer_div2(object a, object = 0) {
    if ((a & 1) == 0) return a >> 1;
    return new_double(double(a >> 1) + 0.5);  // -3 gives -1.5
}

inline object integer_floor_div2(object a, object = 0) { return a >> 1; }

// AND, OR and XOR of sign-extended 31-bit words stay in the integer range.
inline object integer_and_bits(object a, object b) { return a & b; }
inline object integer_or_bits(object a, object b) { return a | b; }
inline object integer_xor_bits(object a, object b) { return a ^ b; }
inline object integer_not_bits(object a, object = 0) { return ~a; }

inline object integer_less(object a, object b) { return a < b; }
inline object integer_greatereq(object a, object b) { return a >= b; }
inline object integer_equals(object a, object b) { return a == b; }
inline object integer_noteq(object a, object b) { return a != b; }
inline object integer_lesseq(object a, object b) { return a <= b; }
inline object integer_greater(object a, object b) { return a > b; }

// Comparisons of two doubles, written so that a NaN operand makes LESS,
// EQUALS and LESSEQ hold and GREATEREQ, NOTEQ and GREATER fail.
inline bool real_less(double x, double y) { return !(x >= y); }
inline bool real_greatereq(double x, double y) { return x >= y; }
inline bool real_equals(double x, double y) { return !(x < y || x > y); }
inline bool real_noteq(double x, double y) { return x < y || x > y; }
inline bool real_lesseq(double x, double y) { return !(x > y); }
inline bool real_greater(double x, double y) { return x > y; }

inline object integer_not(object a, object = 0) { return a == 0; }
inline object integer_and(object a, object b) { return a != 0 && b != 0; }
inline object integer_or(object a, object b) { return a != 0 || b != 0; }
inline object integer_xor(object a, object b) { return (a != 0) != (b != 0); }

// ---- the table -----------------------------------------------------------

using IntegerEntry = object (*)(object a, object b);
using DoubleEntry = object (*)(double x, double y);

struct OperationRow {
    IntegerEntry integer;  // both operands integer objects
    DoubleEntry real;      // both operands given as doubles
};

// Indexed by opcode number; rows of opcodes without an operation are empty.
// Rows: the six comparisons, NOT, AND, OR, XOR, PLUS, MINUS, UMINUS,
// MULTIPLY, DIVIDE, REMAINDER, POWER, AND_BITS, OR_BITS, XOR_BITS, NOT_BITS,
// SQRT, SIN, COS, TAN, ARCTAN, LOG, FLOOR and RAND.
extern const std::array<OperationRow, MAX_OPCODE + 1> OperationTable;

// ---- general paths -------------------------------------------------------

// a op b for any operands, element-wise over sequences to any depth. Besides
// the table rows it takes FLOOR_DIV: floor(a / b).
object apply_binary(int opcode, object a, object b);
// op a for any operand, element-wise over a sequence. Besides the table rows
// it takes DIV2 (a / 2) and FLOOR_DIV2 (floor(a / 2)).
object apply_unary(int opcode, object a);
// a op b for two atoms: the integer entry for two integers, else the double
// entry. Used by for-loop control.
object atom_op(int opcode, object a, object b);

// The truth of an atom in a condition: a non-zero integer, or a double that
// is not +0.0 or -0.0 (a NaN is true). The caller rules out sequences.
inline bool is_true(object a) { return is_integer(a) ? a != 0 : atom_value(a) != 0.0; }
