// vnw's failure handler: a traceback report while the program runs, the
// short fatal report otherwise.
#include "diagnostics/failure.h"

#include "diagnostics/report.h"
#include "executor/executor.h"
#include "objects/failure.h"

namespace {

void ReportRunFailure(const char* text) {
    if (ExecutingFlag) RunTimeError(text);
    FatalError(text);
}

}  // namespace

void InstallFailureReport() { FailureHandlers.report = ReportRunFailure; }
