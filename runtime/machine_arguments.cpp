// The argument conversions of the machine services.
#include "runtime/machine_arguments.h"

#include "objects/failure.h"
#include "platform/cp866.h"

namespace {

namespace msg {
constexpr MessagePair IntegerExpected{"an integer was expected, not a sequence",
                                      "ожидается целое число, а не ряд"_cp866};
constexpr MessagePair BadCompound{"machine code %d needs a sequence of %d values",
                                  "машинному коду %d нужен ряд из %d величин"_cp866};
}  // namespace msg

}  // namespace

std::int64_t MachineNumber(object x) {
    // Sequences are refused first, so that they get this message and only integers and atoms reach
    // the conversion.
    if (is_sequence(x)) ReportFailure(msg::IntegerExpected);
    return get_machine_address("", x);
}

// The cast keeps the low 32 bits, so 2^32 becomes 0. Use MachineNumber where that matters.
std::int32_t MachineInteger(object x) { return std::int32_t(MachineNumber(x)); }

object MachineArgumentPart(int code, object argument, std::int32_t count, std::int32_t at) {
    if (!is_sequence(argument) || sequence_block(argument)->length != count)
        ReportFailure(msg::BadCompound, code, int(count));
    // `at` is not checked, so callers must pass 1 to `count`. The element is borrowed and stays
    // valid only while `argument` does.
    return elements(sequence_block(argument))[at];
}
