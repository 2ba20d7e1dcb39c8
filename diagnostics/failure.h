// The one failure entry of the run-time side: every failure of the object
// core, the executor and the run-time library ends here and does not return.
#pragma once

#include "frontend/language.h"

// Formats the chosen-language text of `message` with the printf-style
// arguments that follow and ends the run with the failure report.
[[noreturn]] void ReportFailure(const MessagePair& message, ...);
