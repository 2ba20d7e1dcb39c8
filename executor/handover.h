// The executor side of the hand-over: the conversion of each routine's IL
// and the frames of the routines, on the records of executor/program.h.
#pragma once

#include "executor/program.h"

// Checks and converts one routine's code array {count, words...} in place:
// S operands become record addresses, J operands word addresses.
void convert_code(ILWord* code);

// Gives every routine of Symbols with code its `frame`, `frame_size`,
// `saved_size`, `private_size` and `call_words`, and its privates and
// temporaries their `frame_slot` (executor/frames.cpp); `backend` calls it
// once the records hold addresses. The top level's code is prepared at once.
void build_frames();
// Drops the frames laid out before without giving their words back to the
// records, which a new program's hand-over replaces.
void forget_frames();
// Turns the S operands of routine r's code that name its privates and
// temporaries into the addresses of their words and counts the INTEGER_CHECKs
// of parameters the code starts with; entering r calls it the first time.
void prepare_routine_code(RoutineRecord& r);
