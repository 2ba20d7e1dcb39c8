// vnw's failure handler: a failure of the run (objects/failure.h) gets the
// traceback report while the program runs and the short fatal report
// otherwise (diagnostics/report.h).
#pragma once

// Installs the handler; start-up does this before anything can fail.
void InstallFailureReport();
