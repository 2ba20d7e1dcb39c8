// Reading the operands of executed IL. An S operand is the address of a value
// word: a word of FrameValues for a routine's private or temporary, else the
// symbol's SymbolRecord, whose first field is its value word; a J operand is
// the address of the word to continue at.
#pragma once

#include "executor/executor.h"

// The record of an S operand that is a record's address: one naming a routine
// or a symbol outside every frame, or any before its routine's code is
// prepared (never a frame word).
inline SymbolRecord* record(ILWord w) { return reinterpret_cast<SymbolRecord*>(w); }
// The record of an S operand that names a routine.
inline RoutineRecord* routine_record(ILWord w) { return static_cast<RoutineRecord*>(record(w)); }
// Whether a converted S operand is the address of a routine's record.
inline bool names_routine(ILWord w) { return as_routine(record(w)) != nullptr; }
// The record of any S operand, for the paths that report on a variable.
inline SymbolRecord* symbol_of(ILWord w) {
    const std::uintptr_t i = (std::uintptr_t(w) - reinterpret_cast<std::uintptr_t>(FrameValues)) / sizeof(object);
    return i < FrameWordCount ? FrameRecords[i] : record(w);
}
// The value word of an S operand: one load.
inline object& value_of(ILWord w) { return *reinterpret_cast<object*>(w); }
inline ILWord* jump_target(ILWord w) { return reinterpret_cast<ILWord*>(w); }

// The address of an element slot, kept in a temporary's value word by the
// nested-assignment opcodes. Slots lie inside the 4 GiB object region and are
// 4-byte aligned, so offset / 4 is below 2^30: a non-negative integer object,
// which the temporary can hold, save and release like any other value.
inline object slot_reference(const object* slot) { return object(region_offset(slot) >> 2); }
inline object* slot_address(object reference) {
    return reinterpret_cast<object*>(object_region_base + (std::uint32_t(reference) << 2));
}
