// The argument conversions of the machine services, shared by the host
// services that serve machine codes of their own (console, keyboard, files)
// and by the machine_func / machine_proc dispatcher above them.
#pragma once

#include <cstdint>

#include "objects/object.h"

// The default number conversion, keeping 64 bits for sizes and addresses: an
// integer as it is, an atom truncated toward zero; a sequence fails with "an
// integer was expected, not a sequence".
std::int64_t MachineNumber(object x);

// The same conversion, kept to 32 bits.
std::int32_t MachineInteger(object x);

// Element `at` (1-based) of a compound argument of `count` values for `code`;
// anything else fails with an orderly message naming the code.
object MachineArgumentPart(int code, object argument, std::int32_t count, std::int32_t at);
