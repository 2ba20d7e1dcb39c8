#!/usr/bin/env python3
"""The interactive tracer in a real terminal.

Uses the harness of console_test.py (tmux on a private socket, an 80 by 25
window, a UTF-8 locale, bounded waits): each case runs a traced program,
steps through it with the trace screen's keys and reads the screen.

    tracer_test.py [--wine] <path to vnw>

With --wine, vnw is the Windows build, run as `wine vnw.exe` in the pane,
as in console_test.py.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import console_test  # noqa: E402  (reads the vnw path from sys.argv)
from console_test import Run, expect, finished  # noqa: E402

PROGRAM = ('with trace\n'
           'integer count\n'
           'sequence word\n'
           'procedure step(integer n)\n'
           '    count = count + n\n'
           'end procedure\n'
           'count = 0\n'
           'trace(1)\n'
           'word = "ab"\n'
           'step(2)\n'
           'step(3)\n'
           'puts(1, "done\\n")\n')

HEADER = " prog.vnw  F1=main  F2=trace  Enter  down-arrow  ?  q  Q  !"
PANEL = 21  # 0-based screen line of the panel's first row on 25 lines


def line(run, n):
    return run.lines()[n]


def wait_for_line(run, n, text):
    """Waits until screen line n (0-based) starts with text."""
    run.wait_for(text)
    expect(line(run, n).startswith(text), f"line {n} is {line(run, n)!r}, expected {text!r}")


def wait_until_gone(run, text):
    deadline = time.monotonic() + console_test.WAIT
    while text in run.screen():
        expect(time.monotonic() < deadline, f"{text!r} stayed on the screen")
        time.sleep(0.05)


def steps_shows_variables_and_quits():
    with Run(PROGRAM) as run:
        # The first traced line after trace(1): the window starts at the
        # file's first line, untraced lines are empty, the panel is empty.
        run.wait_for("    9==>word")
        expect(line(run, 0).startswith(HEADER), f"the header is {line(run, 0)!r}")
        expect(line(run, 1).strip() == "" and line(run, 2).startswith("    2:  integer count"),
               "the window does not start at the file's first line")
        colours = run.screen(colours=True)
        expect("\x1b[92m\x1b[46m    9==>" in colours, "the current line's prefix is not bright green on cyan")
        expect("\x1b[34mprocedure" in colours and "\x1b[35minteger" in colours,
               "keywords and built-in names are not coloured")

        run.keys("Enter")
        run.wait_for("   10==>step(2)")
        expect(line(run, PANEL).startswith("word={97'a',98'b'}"), f"the panel shows {line(run, PANEL)!r}")

        # The down arrow runs step(2) through without stopping inside it.
        run.keys("Down")
        run.wait_for("   11==>step(3)")
        expect("count=2" in line(run, PANEL + 1), f"the panel's second row is {line(run, PANEL + 1)!r}")

        run.keys("?")
        run.wait_for("variable name? _")
        run.keys("nosuch", "Enter")
        run.wait_for("variable name? nosuch  - not defined at this point")

        # F1 shows the main screen until another key, which is consumed.
        run.keys("F1")
        wait_until_gone(run, HEADER)
        run.keys("x")
        run.wait_for(HEADER)

        # Enter runs step(3), which stops inside the routine with its
        # parameter in the panel.
        run.keys("Enter")
        run.wait_for("    5==>    count = count + n")
        expect(line(run, PANEL + 1).startswith("n=3"), f"the panel's second row is {line(run, PANEL + 1)!r}")

        run.keys("q")
        finished(run)
        expect(run.lines()[0] == "done", f"the main screen shows {run.lines()[0]!r}")


def program_output_goes_to_the_main_screen():
    with Run('with trace\n'
             'trace(1)\n'
             'puts(1, "hello\\n")\n'
             'puts(1, "world\\n")\n') as run:
        run.wait_for("    3==>puts")
        run.keys("Enter")
        run.wait_for("    4==>puts")
        expect("hello" not in run.screen().split("\n", 1)[0], "the program's output landed on the trace screen")
        run.keys("F1")
        run.wait_for("hello")
        run.keys("x")
        run.wait_for("    4==>puts")
        run.keys("Enter")
        finished(run)
        expect(run.lines()[:2] == ["hello", "world"], f"the main screen shows {run.lines()[:2]!r}")


def window_centred_and_down_arrow_out_of_a_routine():
    program = ('with trace\n'
               'sequence list\n'
               'atom a_longer_ratio_name\n'
               'procedure last()\n'
               '    a_longer_ratio_name = 1 / 3\n'
               'end procedure\n'
               + 'a_longer_ratio_name = 0\n' * 23 +    # lines 7 to 29
               'trace(1)\n'                             # 30
               'list = {1, 2, 3}\n'                     # 31
               'last()\n'                               # 32
               + 'list = {}\n' * 28 +                   # 33 to 60
               'puts(1, "done\\n")\n')
    with Run(program) as run:
        # Line 31 of 62 in a window of 19 lines: the window starts at 22.
        run.wait_for("   31==>list")
        expect(line(run, 1).startswith("   22:  a_longer_ratio_name = 0"), f"the window starts with {line(run, 1)!r}")
        run.keys("Enter")
        run.wait_for("   32==>last()")
        expect(line(run, PANEL).rstrip() == "list={1,2,3}", f"the panel's first row is {line(run, PANEL)!r}")
        run.keys("Enter")
        run.wait_for("    5==>")
        # The down arrow stops at the routine's next line, then on the
        # return in the caller.
        run.keys("Down")
        run.wait_for("    6==>end procedure")
        expect(line(run, PANEL + 1).rstrip() == "a_longer_ratio_name=0.3333333333",
               f"the panel's second row is {line(run, PANEL + 1)!r}")
        run.keys("Down")
        run.wait_for("   33==>list = {}")
        run.keys("q")
        finished(run)


def long_sequence_on_the_second_screen_then_q_for_good():
    with Run('with trace\n'
             'sequence s\n'
             'trace(1)\n'
             's = repeat(7, 100)\n'
             'puts(1, "shown\\n")\n'
             'trace(1)\n'
             'puts(1, "not stopped\\n")\n') as run:
        run.wait_for("    4==>s = repeat")
        run.keys("Enter")
        run.wait_for("    5==>puts")
        expect(line(run, PANEL).startswith("s={7,7,") and line(run, PANEL).rstrip().endswith("..."),
               f"the panel shows {line(run, PANEL)!r}")
        run.keys("?", "s", "Enter")
        run.wait_for("* Press Enter to resume trace")
        expect(run.lines()[0].startswith("s={7,7,"), f"the second screen starts with {run.lines()[0]!r}")
        run.keys("Enter")
        run.wait_for("    5==>puts")
        run.keys("Q")
        finished(run)
        expect(run.lines()[:2] == ["shown", "not stopped"], f"the main screen shows {run.lines()[:2]!r}")


def russian_screen_without_colours_and_abort():
    with Run(PROGRAM.replace("trace(1)", "trace(2)"), language="r") as run:
        run.wait_for("    9==>word")
        expect(line(run, 0).startswith(" prog.vnw  F1=главный  F2=трасса  Enter  стрелка-вниз  ?  q  Q  !"),
               f"the header is {line(run, 0)!r}")
        expect("\x1b[4" not in run.screen(colours=True), "trace(2) still shows colours")
        run.keys("?")
        run.wait_for("имя переменной? _")
        run.keys("n", "Enter")
        run.wait_for("- в этой точке еще не определено")
        run.keys("!")
        run.wait_for("программа прервана")
        run.keys("Enter")
        finished(run, status=1)


console_test.CASES = [steps_shows_variables_and_quits, program_output_goes_to_the_main_screen,
                     window_centred_and_down_arrow_out_of_a_routine,
                     long_sequence_on_the_second_screen_then_q_for_good,
                     russian_screen_without_colours_and_abort]

if __name__ == "__main__":
    sys.exit(console_test.main())  # 77 (skipped) without tmux
