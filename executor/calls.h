// Routine calls and returns, as the executor loop performs them. Each entry
// takes the address of the call or return instruction and gives the address
// to continue at.
//
// Parameters, privates and temporaries are SymbolRecords with one value word
// each. A routine entered while already active first saves all of them on the
// call stack and restores them when it returns; a routine that is not yet
// active pushes only the depth and the return address.
#pragma once

#include "executor/executor.h"

// PROC r a1..an [t]
ILWord* call_proc_instruction(ILWord* pc);
// CALL_PROC id args / CALL_FUNC id args t
ILWord* call_by_routine_id(ILWord* pc, bool function);
// RETURNP r
ILWord* return_from_procedure(ILWord* pc);
// RETURNF r v
ILWord* return_from_function(ILWord* pc);
// TYPE_CHECK, right after the PROC of a type: fails when the type said no.
void check_type_result(const ILWord* pc);
// ROUTINE_ID current-routine limit name file target
void routine_id_instruction(const ILWord* pc);

// The id of the routine `name` as seen from routine `current` of file `file`,
// among symbols 1..limit, or -1.
std::int32_t routine_id(const SymbolRecord* current, std::int32_t limit, object name, std::int32_t file);
