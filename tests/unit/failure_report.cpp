// Every unit test runs with the failure report that vnw installs at start-up,
// so that a failure ends the test's process as it ends a run.
#include "diagnostics/failure.h"

namespace {

[[maybe_unused]] const bool FailureReportInstalled = (InstallFailureReport(), true);

}  // namespace
