// A readable listing of compiled IL, for tests: one instruction per line,
// the opcode's name followed by its operands.
//
//   symbols      by name; literals by value (12, 2.5, "text", {1,2});
//                temporaries as t1, t2, ... in order of first appearance,
//                so that equal names mean the same temporary
//   jumps        @position
//   numbers      as they are
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The listing of `code`, stored with its count word first (word 0).
std::string ListCode(const std::vector<std::int32_t>& code);

// The listing of the stored code of routine symbol r.
std::string ListRoutineIL(int r);
