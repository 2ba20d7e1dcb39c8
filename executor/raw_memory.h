// Raw memory access of the PEEK, PEEK4S, PEEK4U, POKE, POKE4 and CALL
// opcodes. Addresses are atoms taken as machine addresses, truncated toward
// zero.
#pragma once

#include "objects/object.h"

enum class PeekKind { Byte, SignedWord, UnsignedWord };

// The byte or 32-bit word at an address, or for {address, count} a sequence
// of count of them. The result is owned by the caller.
object peek(object where, PeekKind kind);
// Stores the low byte of an atom, or of each atom of a sequence in turn.
void poke(object address, object value);
// Stores 32-bit words: values from -2147483648 to 4294967295.
void poke4(object address, object value);
// Calls the machine code at an address with no arguments.
void call_machine_code(object address);
