// Built-ins of other platforms that this one does not provide.
#include "diagnostics/failure.h"
#include "executor/services.h"
#include "frontend/startup.h"
#include "platform/cp866.h"

void rt_not_supported(const char* what) {
    ReportFailure(MessagePair{"%s is not supported in Vorlan for %s", "%s не работает в Vorlan для %s"_cp866}, what,
                  PlatformSettings.platform_name);
}
