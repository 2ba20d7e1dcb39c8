// The failure of a run-time service that this build does not provide yet.
#pragma once

// Ends the run with "<service> is not available yet" in the chosen language.
[[noreturn]] void service_not_available(const char* service);
