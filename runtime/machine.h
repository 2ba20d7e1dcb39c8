// machine_func and machine_proc: the numbered machine-level services.
//
// One dispatcher serves MACHINE_FUNC (which keeps the result), MACHINE_PROC
// (which drops it) and, through the same handlers, the PIXEL, GET_PIXEL,
// MEM_COPY and MEM_SET opcodes. Codes run from 0 to 66; 39, 40 and 41 are
// unassigned.
#pragma once

#include <cstdint>

#include "objects/object.h"
#include "runtime/machine_arguments.h"

inline constexpr int MACHINE_CODE_LIMIT = 66;  // the highest code

// Converts the code (an integer as it is, an atom in 0 <= x < 1073741823
// truncated toward zero) and runs its service on `argument` (borrowed). The
// result is a new reference; services without a natural result give 1.
object Dispatch(object code, object argument);

// Codes 44 and 45 and the MEM_COPY / MEM_SET opcodes. Addresses are not checked.
void MemCopy(object destination, object source, object count);  // overlapping areas allowed
void MemSet(object destination, object value, object count);     // the low 8 bits of value

// ---- the executor's entry points (executor/services.h) ------------------------
object rt_machine_func(object code, object argument);  // MACHINE_FUNC
void rt_machine_proc(object code, object argument);    // MACHINE_PROC
void rt_mem_copy(object dest, object src, object n);   // MEM_COPY
void rt_mem_set(object dest, object byte, object n);   // MEM_SET
// "%s is not supported in Vorlan for %s", naming `what` and this platform.
[[noreturn]] void rt_not_supported(const char* what);
