// Forms of integer arithmetic chosen by the instruction that follows it,
// written over the operation's opcode when its routine's code is prepared at
// the first entry (executor/frames.cpp), before any of that code has run.
// The instruction that follows stays in place, and a jump to it runs it as
// compiled; a run the form cannot take gives the operation its opcode back
// and runs it, then the instruction after it.
//
//   op_IC     PLUS, MINUS, MULTIPLY, REMAINDER or FLOOR_DIV followed by an
//             INTEGER_CHECK of its target: with integer operands and an
//             integer result it steps over the check, which would pass
//   op_READ   PLUS or MINUS into a temporary t followed by the read
//             t <- s[t]: with integer operands whose result is an index of
//             the sequence s, both in one step
#pragma once

#include "executor/executor.h"
#include "executor/opcodes.h"

// The form the instruction at `words` runs as, the code of its routine
// ending before `end`: one of the forms above, or its own opcode.
ILWord integer_form(const ILWord* words, const ILWord* end);

// The opcode a form above stands for; any other opcode word is returned as
// it is.
ILWord integer_form_opcode(ILWord op);
