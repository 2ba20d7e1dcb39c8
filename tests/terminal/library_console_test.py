#!/usr/bin/env python3
"""The console library (include/console.vn) in a real terminal.

Each case runs a program that includes console.vn inside tmux, as
console_test.py runs its programs (its Run class and checks are used here),
and calls the routines by their English and their Russian names: colours by
name, writing at a place, reading screen cells, the screen size, the cursor's
place and shape, line wrapping, scrolling and waiting for keys.

    library_console_test.py <path to vnw>
"""
import sys

import console_test
from console_test import Run, expect, finished


def colours_by_name_and_writing_at_a_place():
    with Run('include console.vn\n'
             'sequence place\n'
             'clear_screen()\n'
             'text_colour(YELLOW)\n'
             'background_colour(BLUE)\n'
             'write_at(3, 5, "yellow on blue")\n'
             'цвет_текста(КРАСНЫЙ)\n'
             'цвет_фона(ЗЕЛЁНЫЙ)\n'
             'вывести_в(4, 1, "red on green")\n'
             'text_colour(colour_number("white"))\n'
             'цвет_фона(номер_цвета("чёрный"))\n'
             'position(6, 1)\n'
             '? screen_char(3, 5)\n'
             '? символ_экрана(4, 1)\n'
             '? screen_size() & размер_экрана()\n'
             'place = cursor_position()\n'
             '? place & место_курсора()\n') as run:
        finished(run)
        lines = run.lines()
        expect(lines[2] == "    yellow on blue" and lines[3] == "red on green", f"lines 3-4 are {lines[2:4]!r}")
        # 'y' in yellow (14) on blue (1), 'r' in red (4) on green (2).
        expect(lines[5:7] == ["{121,30}", "{114,36}"], f"the cells read back as {lines[5:7]!r}")
        expect(lines[7] == "{25,80,25,80}", f"the screen size is {lines[7]!r}")
        expect(lines[8] == "{9,1,9,1}", f"the cursor place is {lines[8]!r}")
        shown = run.screen(colours=True)
        expect("\x1b[93m\x1b[44myellow on blue" in shown, "yellow on blue is not shown in its colours")
        expect("\x1b[31m\x1b[42mred on green" in shown, "red on green is not shown in its colours")


def wrapping_and_scrolling():
    with Run('include console.vn\n'
             'clear_screen()\n'
             'line_wrap(0)\n'
             'write_at(1, 75, "cut off here")\n'
             'перенос_строк(1)\n'
             'write_at(2, 75, "wraps onto line 3")\n'
             'for row = 5 to 9 do\n'
             '    вывести_в(row, 1, sprintf("row %d", row))\n'
             'end for\n'
             'scroll(1, 5, 9)\n'
             'прокрутить(-2, 5, 9)\n'
             'position(12, 1)\n') as run:
        finished(run)
        lines = [line.rstrip() for line in run.lines()]
        expect(lines[0] == " " * 74 + "cut of", f"line 1 is {lines[0]!r}")
        expect(lines[1:3] == [" " * 74 + "wraps", "onto line 3"], f"lines 2-3 are {lines[1:3]!r}")
        # Rows 5..9 went up by one (row 5 gone, 9 blank), then down by two.
        expect(lines[4:9] == ["", "", "row 6", "row 7", "row 8"], f"lines 5-9 are {lines[4:9]!r}")


def waiting_for_keys_and_the_cursor_shape():
    with Run('include console.vn\n'
             'integer first, second\n'
             'cursor_shape(CURSOR_HIDDEN)\n'
             'puts(1, "hidden\\n")\n'
             'first = wait_key()\n'
             'форма_курсора(КУРСОР_БЛОК)\n'
             'puts(1, "shown\\n")\n'
             'second = ждать_клавишу()\n'
             'printf(1, "%d %d %d\\n", {first, second, first = KEY_UP and second = \'x\'})\n') as run:
        run.wait_for("hidden")
        expect(not run.cursor_visible(), "cursor_shape(CURSOR_HIDDEN) left the cursor visible")
        run.keys("Up")
        run.wait_for("shown")
        expect(run.cursor_visible(), "форма_курсора(КУРСОР_БЛОК) did not show the cursor")
        run.keys("x")
        finished(run)
        expect("328 120 1" in run.screen(), f"the keys read are not Up and x:\n{run.screen()}")


console_test.CASES = [
    colours_by_name_and_writing_at_a_place,
    wrapping_and_scrolling,
    waiting_for_keys_and_the_cursor_shape,
]

if __name__ == "__main__":
    sys.exit(console_test.main())
