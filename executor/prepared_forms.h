// Forms chosen by the instructions around an instruction, written over its
// opcode when its routine's code is prepared at the first entry
// (executor/frames.cpp), before any of that code has run.
//
//   op_IC     PLUS, MINUS, MULTIPLY, REMAINDER or FLOOR_DIV followed by an
//             INTEGER_CHECK of its target: with integer operands and an
//             integer result it steps over the check, which would pass
//   op_READ   PLUS or MINUS into a temporary t followed by the read
//             t <- s[t]: with integer operands whose result is an index of
//             the sequence s, both in one step
//   op_IF_T, op_AND_IF_T  a comparison into a temporary followed by an IF
//             or WHILE (_IF_T) or an SC1_AND_IF (_AND_IF_T) testing it, on
//             which no jump lands: the comparison takes the branch itself,
//             as its _IF and _AND_IF forms do, and leaves the temporary
//             alone, since no instruction reads it after the branch
//
// The instructions that the forms step over stay in place, and a jump to
// one of them runs it as compiled (the IC and READ forms), or there is none
// (the comparisons). A run the form cannot take gives the instruction its
// opcode back, or runs the opcode's handler, and the instructions after it.
#pragma once

#include <vector>

#include "executor/executor.h"
#include "executor/opcodes.h"

// The form the instruction at `words` runs as, the code of its routine
// ending before `end`, `jumps` the sorted targets of the jumps in that code:
// one of the forms above, or its own opcode. Operand words are compared as
// they are, so the code may or may not be converted yet.
ILWord prepared_form(const ILWord* words, const ILWord* end, const std::vector<const ILWord*>& jumps);

// The opcode a form above stands for; any other opcode word is returned as
// it is.
ILWord prepared_form_opcode(ILWord op);
