// The one failure entry of the run-time side: every failure of the object
// core, the executor and the run-time library ends here and does not return.
#pragma once

#include "frontend/language.h"

// Formats the chosen-language text of `message` with the printf-style
// arguments that follow and ends the run with the failure report. The pair
// is taken by value: va_start on a reference parameter is undefined.
[[noreturn]] void ReportFailure(MessagePair message, ...);
