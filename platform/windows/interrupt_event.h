// The event the console's control handler sets at the interrupt key, so
// that a wait for a key or a sleep on the program's thread ends at once (a
// signal does that on a POSIX host).
#pragma once

#include <windows.h>

// An auto-reset event, made at the first call.
HANDLE InterruptEvent();
