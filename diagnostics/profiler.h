// The execution-count profiler.
//
// Lines read while the `profile` option was in force carry a 32-bit counter
// in front of their text (executor/program.h); STARTLINE adds 1 to it while
// CountProfilingOn is set, and `profile`(0 or 1) switches that flag
// (rt_profile). When a profiled run ends, ExitProgram calls WriteProfile
// through ExitHooks.write_profile (runtime/exit.h).
#pragma once

#include "objects/object.h"

// Writes "vn.pro" in the current directory: a header, then every line that
// has a counter, its count in the left margin ("%6ld |", or seven blanks and
// the bar for 0), then a line feed. A file that cannot be opened costs only
// the profile: a message on standard error, and the caller goes on.
void WriteProfile();

// PROFILE: `profile`(0 or 1).
void rt_profile(object on);
