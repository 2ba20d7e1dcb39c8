// The console device as every host keeps it: which device is open and
// which of the standard streams are on it. The queries of terminal.h about
// them (console_device, console_stdout_is_terminal, console_stdin_is_terminal,
// console_takes_stderr), console_suspend and the part of console_show that
// is not the host's are done here; each host opens its device, fills
// `Device` and shows a screen its own way (ShowScreen).
#pragma once

#include "platform/terminal.h"

struct DeviceState {
    ConsoleDevice device = ConsoleDevice::CLOSED;
    // Whether standard output, input and error are the terminal (the console).
    bool stdout_terminal = false;
    bool stdin_terminal = false;
    bool stderr_terminal = false;
};
extern DeviceState Device;

// The host's part of console_show: draws `screen`, which has just become the
// shown one, on the terminal.
void ShowScreen(ScreenBuffer* screen);
