// The cells of a shadow screen.
#include "platform/screen_cells.h"

#include <vector>

// Writes and fills change a screen's cells first, then pass each changed run of a line to
// ShowCells, which the device supplies. A byte write stops at the right edge, while cell writes
// and fills run on through the following lines. Resizing and scrolling change only the stored
// cells and leave the showing to their caller.
void ResizeCells(ScreenBuffer* s, int rows, int columns) {
    std::vector<Cell> cells(std::size_t(rows) * std::size_t(columns), Cell{' ', DEFAULT_ATTRIBUTE});
    for (int line = 0; line < std::min(rows, s->rows); ++line)
        std::copy_n(s->row(line), std::min(columns, s->columns), cells.begin() + std::ptrdiff_t(line) * columns);
    s->cells = std::move(cells);
    s->rows = rows;
    s->columns = columns;
    s->cursor_line = std::min(s->cursor_line, rows - 1);
    s->cursor_column = std::min(s->cursor_column, columns - 1);
}

namespace {

// Moves lines already clipped to the screen.
void MoveLines(ScreenBuffer* s, int top, int bottom, int amount, unsigned char attribute) {
    const int columns = s->columns;
    auto move_line = [&](int to, int from) {
        // A source line outside top..bottom has nothing to give, so its target is blanked.
        if (from >= top && from <= bottom)
            std::copy_n(s->row(from), columns, s->row(to));
        else
            std::fill_n(s->row(to), columns, Cell{' ', attribute});
    };
    if (amount > 0)
        for (int line = top; line <= bottom; ++line) move_line(line, line + amount);
    else
        for (int line = bottom; line >= top; --line) move_line(line, line + amount);
}

}  // namespace

bool ScrollCells(ScreenBuffer* s, int& top, int& bottom, int& amount, unsigned char attribute) {
    top = std::max(top, 0);
    bottom = std::min(bottom, s->rows - 1);
    if (top > bottom || amount == 0) return false;
    amount = std::clamp(amount, -s->rows, s->rows);  // further is the same as clearing
    MoveLines(s, top, bottom, amount, attribute);
    return true;
}

void console_write(ScreenBuffer* s, int line, int column, const char* bytes, std::size_t n,
                   unsigned char attribute) {
    if (line < 0 || line >= s->rows || column < 0 || column >= s->columns) return;
    // The minimum is taken before narrowing to int, so a huge n cannot overflow; 10 bytes at
    // column 78 of 80 leave 2.
    int count = int(std::min<std::size_t>(n, std::size_t(s->columns - column)));
    Cell* cell = s->row(line) + column;
    for (int i = 0; i < count; ++i) cell[i] = Cell{static_cast<unsigned char>(bytes[i]), attribute};
    ShowCells(s, line, column, count);
}

void console_write_cells(ScreenBuffer* s, int line, int column, const Cell* cells, std::size_t n) {
    ChangeCells(
        s, line, column, n, [cells](Cell& cell, std::size_t i) { cell = cells[i]; },
        [s](int l, int c, int run) { ShowCells(s, l, c, run); });
}

void console_fill(ScreenBuffer* s, int line, int column, std::size_t count, Cell with) {
    ChangeCells(
        s, line, column, count, [with](Cell& cell, std::size_t) { cell = with; },
        [s](int l, int c, int run) { ShowCells(s, l, c, run); });
}

void console_set_cursor(ScreenBuffer* s, int line, int column) {
    // Needs at least one row and column, as std::clamp is undefined when its bounds cross.
    s->cursor_line = std::clamp(line, 0, s->rows - 1);
    s->cursor_column = std::clamp(column, 0, s->columns - 1);
}
