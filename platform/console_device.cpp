// The console device's state and the queries every host answers alike.
#include "platform/console_device.h"

#include "platform/screens.h"

DeviceState Device;

ConsoleDevice console_device() { return Device.device; }

// A detached console stands for a terminal on both sides.
bool console_stdout_is_terminal() {
    return Device.device == ConsoleDevice::DETACHED ||
           (Device.device == ConsoleDevice::TERMINAL && Device.stdout_terminal);
}
bool console_stdin_is_terminal() {
    return Device.device == ConsoleDevice::DETACHED ||
           (Device.device == ConsoleDevice::TERMINAL && Device.stdin_terminal);
}

bool console_takes_stderr() { return Device.device != ConsoleDevice::TERMINAL || Device.stderr_terminal; }

void console_suspend() {
    if (Device.device != ConsoleDevice::TERMINAL) return;
    console_show(Screens.all.front().get());
    console_flush();
    console_restore_now();
}

void console_show(ScreenBuffer* screen) {
    if (screen == Screens.shown || !screen) return;
    Screens.shown = screen;
    if (Device.device == ConsoleDevice::TERMINAL) ShowScreen(screen);
}
