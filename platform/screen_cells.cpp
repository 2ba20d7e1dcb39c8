// The cells of a shadow screen.
#include "platform/screen_cells.h"

#include <vector>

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

void MoveLines(ScreenBuffer* s, int top, int bottom, int amount, unsigned char attribute) {
    const int columns = s->columns;
    auto move_line = [&](int to, int from) {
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
