// Entry points of run-time services that later parts of the run-time library
// provide: console, files, formatted output, machine functions, C routines,
// processes and the tracer. Until then each one ends the run
// with a clear message naming the service; none pretends to have worked.

#include "diagnostics/failure.h"
#include "executor/services.h"
#include "platform/cp866.h"
#include "runtime/pending.h"

void service_not_available(const char* service) {
    ReportFailure(MessagePair{"%s is not available yet in this version of Vorlan",
                              "%s в этой версии Vorlan пока недоступно"_cp866},
                  service);
}

void rt_trace(object) { service_not_available("trace()"); }

// The trace screen and the trace file can only be switched on by trace(),
// which is not available yet; these act only while one of them is on.
void rt_trace_line(std::int32_t) {}
void rt_display_var(SymbolRecord*) {}
void rt_erase_private_names(SymbolRecord*) {}
void rt_erase_symbol(SymbolRecord*) {}
void rt_update_globals() {}
