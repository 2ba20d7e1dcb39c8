// Fills the tables through which lower layers reach the ones above them: the
// executor's services (executor/services.h), with the run-time library's and
// the diagnostics' entry points, and how a pending break ends the run.
#pragma once

void InstallServices();
