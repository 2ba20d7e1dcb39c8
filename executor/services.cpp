// The table of the services above the executor, empty until start-up fills it.
#include "executor/services.h"

ServiceTable Services{};
