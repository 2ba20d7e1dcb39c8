// Dynamic-link libraries, C routines and call-backs.
//
// Machine code 50 loads a library, 51 defines a C routine, 56 finds a
// variable in a library and 52 makes a call-back address; the C_PROC and
// C_FUNC opcodes (rt_c_proc and rt_c_func, below) call a defined routine. A
// call-back runs its Vorlan function through the executor's call from
// outside (RoutineCall, executor/api.h) on the interpreter's thread.
//
// C type codes: a kind in bits 24-27 (1 signed integer, 2 unsigned integer,
// 3 floating point, 6 to 9 object passing) and a size in bytes in the low
// byte. Integer kinds of size 8 pass and return 64 bits; addresses are
// 64-bit, held as atoms above 1073741823.
#pragma once

#include <cstdint>

#include "objects/object.h"

inline constexpr object C_CHAR = 0x01000001, C_UCHAR = 0x02000001;
inline constexpr object C_SHORT = 0x01000002, C_USHORT = 0x02000002;
inline constexpr object C_INT = 0x01000004, C_UINT = 0x02000004;
inline constexpr object C_LONGLONG = 0x01000008, C_ULONGLONG = 0x02000008;
inline constexpr object C_FLOAT = 0x03000004, C_DOUBLE = 0x03000008;
inline constexpr object C_OBJECT_FIRST = 0x06000004;  // object-passing codes start here
inline constexpr object C_SEQUENCE = 0x08000004;      // requires a sequence
inline constexpr object C_OBJECT = 0x09000004;        // any object

// Machine codes, each with the argument as the dispatcher passes it
// (borrowed); each returns a new reference.
object machine_open_dll(object name);          // 50: the handle, or 0
object machine_define_c(object argument);      // 51: {where, name, argument types, result type} -> routine number or -1
object machine_call_back(object argument);     // 52: routine id or {'+', routine id} -> entry address
object machine_library_variable(object argument);  // 56: {library, name} -> address or -1

// ---- the executor's entry points (executor/services.h) ------------------------
void rt_c_proc(object routine, object arguments);      // C_PROC
object rt_c_func(object routine, object arguments);    // C_FUNC
