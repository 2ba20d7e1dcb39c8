// The run-time fuzzer's program writer: the fuzzer's bytes become a valid
// Vorlan program, so that every input reaches the executor instead of
// ending in a compile error.
//
// Each byte taken chooses among the forms at hand; once the bytes are used
// up every choice is the first, which is always the shortest form, so a
// program always ends. The program has global variables of every kind and
// two file numbers, a few routines (functions, procedures and types), then
// top-level statements: assignments to variables, subscripts and slices,
// op-assignments, if, while and for with exit, calls made directly and
// through routine_id, output, type checks, file operations in a scratch
// folder, crash routines and messages, and the odd abort.
//
// Calls cannot run away: a routine calls only itself and the routines
// declared before it, and every routine has a depth parameter d, which a
// call of itself lowers and which ends the routine at 0. Loops are bounded
// by the executor's step budget (executor/api.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the program for `data`; files the program opens are named under
// `scratch` (a folder that exists).
std::string WriteProgram(const std::uint8_t* data, std::size_t size, const std::string& scratch);
