// The console's screens.
#include "platform/screens.h"

#include "platform/screen_cells.h"

// The list owns every screen as a separate allocation, so pointers handed out survive the list's
// growth and end with DropScreens. Resizing changes the stored cells without redrawing them.
ScreenList Screens;

ScreenBuffer* NewScreen(int rows, int columns) {
    auto s = std::make_unique<ScreenBuffer>();
    s->rows = rows;
    s->columns = columns;
    s->cells.assign(std::size_t(rows) * std::size_t(columns), Cell{' ', DEFAULT_ATTRIBUTE});
    Screens.all.push_back(std::move(s));
    return Screens.all.back().get();
}

void ResizeScreens(int rows, int columns) {
    for (auto& s : Screens.all) ResizeCells(s.get(), rows, columns);
}

void DropScreens() {
    Screens.all.clear();
    // This plain pointer refers into the list and would dangle after the clear.
    Screens.shown = nullptr;
}

ScreenBuffer* console_main_screen() { return Screens.all.empty() ? nullptr : Screens.all.front().get(); }

ScreenBuffer* console_new_screen() {
    const ScreenBuffer* main = console_main_screen();
    // When the list is empty, the new screen becomes its first entry and thus the main screen.
    return NewScreen(main ? main->rows : 25, main ? main->columns : 80);
}

ScreenBuffer* console_shown() { return Screens.shown; }

// A terminal keeps the size its window has.
bool console_resize(int rows, int columns) {
    if (console_device() == ConsoleDevice::TERMINAL || Screens.all.empty() || rows < 1 || columns < 1) return false;
    ResizeScreens(rows, columns);
    return true;
}
