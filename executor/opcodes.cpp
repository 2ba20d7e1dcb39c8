/*
 * Expands the opcode table into the printed names, indexed by opcode number.
 */
#include "executor/opcodes.h"

// The leading "" fills slot 0, so LESS lands at 1. Executor forms are numbered from MAX_OPCODE + 1
// and have no entry here.
const char* const OpcodeNames[MAX_OPCODE + 1] = {
    "",
#define VORLAN_OPCODE_NAME(number, name, ...) #name,
    VORLAN_OPCODE_TABLE(VORLAN_OPCODE_NAME)
#undef VORLAN_OPCODE_NAME
};
