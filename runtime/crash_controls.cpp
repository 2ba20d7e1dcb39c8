// The program's controls of the run-time report.
#include "runtime/crash_controls.h"

#include "executor/executor.h"
#include "frontend/language.h"
#include "objects/failure.h"
#include "platform/cp866.h"
#include "runtime/files.h"

std::string CrashMessage;
std::vector<std::int32_t> CrashRoutines;

namespace {

constexpr MessagePair InvalidCrashRoutine{"invalid routine id passed to crash_routine()",
                                          "в crash_routine() подан недопустимый номер подпрограммы"_cp866};

// Holds the name given by machine code 57 for CrashFileName.
std::string CrashFileStore;

}  // namespace

object machine_crash_message(object text) {
    if (is_sequence(text)) CrashMessage = CharacterString(text);
    else CrashMessage.clear();
    return 1;
}

object machine_crash_file(object name) {
    CrashFileStore = is_sequence(name) ? CharacterString(name) : std::string(1, char(ByteOf(name)));
    CrashFileName = CrashFileStore.c_str();
    return 1;
}

object machine_crash_routine(object id) {
    // All 64 bits are compared: an id 2^32 too large is not the id it wraps to.
    const std::int64_t r = get_machine_address("crash_routine()", id);
    if (r < 0 || r > INT32_MAX || !RoutineIds.routine(std::int32_t(r))) ReportFailure(InvalidCrashRoutine);
    CrashRoutines.push_back(std::int32_t(r));
    return 1;
}
