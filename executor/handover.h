// The executor side of the hand-over: the conversion of each routine's IL
// and the frames of the routines, on the records of executor/program.h.
#pragma once

#include "executor/program.h"

// Checks and converts one routine's code array {count, words...} in place:
// S operands become record addresses, J operands word addresses.
void convert_code(ILWord* code);

// Gives every routine of Symbols with code its `frame`, `frame_size`,
// `saved_size` and `call_words`, its privates and temporaries their
// `frame_slot`, and turns the S operands naming those into the addresses of
// their words (executor/frames.cpp); `backend` calls it once the records hold
// addresses.
void build_frames();
