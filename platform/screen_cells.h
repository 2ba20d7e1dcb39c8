// The cells of a shadow screen: what every console device does to a
// ScreenBuffer before it shows the change its own way. Writing and filling
// cells and placing the cursor (console_write, console_write_cells,
// console_fill, console_set_cursor) are done here for every device.
#pragma once

#include <algorithm>
#include <cstddef>

#include "platform/terminal.h"

// The device's part: shows `n` changed cells of one line from (line,
// column) where the buffer is shown, if it is.
void ShowCells(ScreenBuffer* s, int line, int column, int n);

// Gives the buffer `rows` by `columns` cells, keeping those that still fit
// and the cursor inside.
void ResizeCells(ScreenBuffer* s, int rows, int columns);

// Moves lines top..bottom up by `amount` (down when negative) within those
// lines; uncovered cells become blanks in `attribute`. The lines are clipped
// to the screen and `amount` to its height first, in place; false when there
// is nothing to move.
bool ScrollCells(ScreenBuffer* s, int& top, int& bottom, int& amount, unsigned char attribute);

// Cells from (line, column) on, `n` of them counted through the lines and
// clipped to the screen: each changed by set(cell, i), then every piece of
// one line shown by show(line, column, count).
template <typename Set, typename Show>
void ChangeCells(ScreenBuffer* s, int line, int column, std::size_t n, Set set, Show show) {
    if (line < 0 || line >= s->rows || column < 0 || column >= s->columns) return;
    std::size_t first = std::size_t(line) * std::size_t(s->columns) + std::size_t(column);
    std::size_t end = std::min(s->cells.size(), first + n);
    for (std::size_t i = first; i < end; ++i) set(s->cells[i], i - first);
    for (std::size_t at = first; at < end;) {
        int l = int(at / std::size_t(s->columns)), c = int(at % std::size_t(s->columns));
        int run = int(std::min(end - at, std::size_t(s->columns - c)));
        show(l, c, run);
        at += std::size_t(run);
    }
}
