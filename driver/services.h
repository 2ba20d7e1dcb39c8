// Fills the executor's table of the services above it (executor/services.h)
// with the run-time library's and the diagnostics' entry points.
#pragma once

void InstallServices();
