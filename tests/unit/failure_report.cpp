// Every unit test runs with the failure report and the executor's services
// that vnw installs at start-up, so that a failure ends the test's process as
// it ends a run, and the executor reaches the run-time library.
#include "diagnostics/failure.h"
#include "driver/services.h"

namespace {

[[maybe_unused]] const bool StartUpInstalled = (InstallFailureReport(), InstallServices(), true);

}  // namespace
