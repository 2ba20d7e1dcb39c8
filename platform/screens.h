// The console's screens, kept alike by every console device: the main screen
// first, then the ones the program made, and which of them is shown. The
// console_main_screen, console_new_screen, console_shown and console_resize
// of terminal.h are done here; each device shows a screen its own way and
// sets `shown` when it does.
#pragma once

#include <memory>
#include <vector>

#include "platform/terminal.h"

struct ScreenList {
    std::vector<std::unique_ptr<ScreenBuffer>> all;  // [0] is the main screen
    ScreenBuffer* shown = nullptr;
};
extern ScreenList Screens;

// Adds a blank screen of `rows` by `columns` cells to the list.
ScreenBuffer* NewScreen(int rows, int columns);

// Gives every screen `rows` by `columns` cells.
void ResizeScreens(int rows, int columns);

// Drops every screen (a later open starts afresh).
void DropScreens();
