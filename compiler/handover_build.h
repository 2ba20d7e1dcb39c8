// The compiler side of the hand-over: the compiler's tables become the blocks
// of executor/program.h, which `backend` takes over.
#pragma once

// Builds the four blocks from the compiler's symbol table, line list, run
// options, file names and warnings, then calls `backend`. Called by the
// compile driver after the last file has been parsed.
[[noreturn]] void HandOverProgram();
// Frees the blocks of every hand-over so far, which the executor must no
// longer use (the run-time fuzzer, between one program and the next).
void ReleaseHandOver();
