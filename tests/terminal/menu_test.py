#!/usr/bin/env python3
"""The interactive menu examples in a real terminal.

examples/menu.vnw and examples/menu_ru.vnw run inside tmux (a private server
socket, an 80 by 25 window, TERM=xterm-256color, a UTF-8 locale); the test
types the arrow keys, Enter and q with send-keys and reads the screen, with
its colours, with capture-pane. Every wait is bounded.

    menu_test.py <path to vnw> <examples folder>

Exit code 1 when a case failed, 77 (skipped) when tmux is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

VNW = os.path.abspath(sys.argv[1])
EXAMPLES = os.path.abspath(sys.argv[2])
SOCKET = f"vorlan-menu-{os.getpid()}"
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")
WAIT = 15.0
CHOSEN = "\x1b[97m\x1b[42m>"  # the chosen item: bright white on green

# What each spelling shows: the title, the second item's result, the third
# item's result, and the goodbye line.
CASES = [
    ("menu.vnw", "Menu", "Squares: 1 4 9 16 25", "Colour scheme 2 of 4", "Goodbye."),
    ("menu_ru.vnw", "Меню", "Квадраты: 1 4 9 16 25", "Цвета 2 из 4", "До свидания."),
]


def tmux(*args):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args], env=ENV, check=True,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout


def screen(colours=False):
    return tmux("capture-pane", "-p", *(["-e"] if colours else []), "-t", "menu")


def wait_for(text, colours=False):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        shown = screen(colours)
        if text in shown:
            return shown
        time.sleep(0.05)
    raise AssertionError(f"{text!r} did not show up; the screen:\n{screen()}")


def chosen_line(shown):
    lines = [line for line in shown.splitlines() if CHOSEN in line]
    assert len(lines) == 1, f"not one chosen item:\n{shown}"
    return lines[0]


def run_case(program, title, squares, scheme, goodbye):
    work = tempfile.mkdtemp(prefix="vnw-menu-")
    try:
        shutil.copy(os.path.join(EXAMPLES, program), work)
        tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "menu", "-c", work,
             f"'{VNW}' {program}; echo \"[exit $?]\"; sleep 60")
        try:
            shown = wait_for(title)
            assert "1 " in chosen_line(wait_for(CHOSEN, colours=True)), shown
            tmux("send-keys", "-t", "menu", "Down")
            wait_for(CHOSEN + " 2", colours=True)
            tmux("send-keys", "-t", "menu", "Enter")
            wait_for(squares)
            tmux("send-keys", "-t", "menu", "Down", "Enter")
            shown = wait_for(scheme, colours=True)
            # The second scheme: bright yellow on blue for the whole screen.
            assert "\x1b[93m\x1b[44m" in shown, shown
            tmux("send-keys", "-t", "menu", "Up", "Up", "Up")
            wait_for(CHOSEN + " 4", colours=True)  # Up from the first item wraps to the last
            tmux("send-keys", "-t", "menu", "2")
            wait_for(CHOSEN + " 2", colours=True)
            tmux("send-keys", "-t", "menu", "q")
            shown = wait_for("[exit 0]")
            assert goodbye in shown and title not in shown, shown
        finally:
            tmux("kill-server")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if not shutil.which("tmux"):
        print("tmux is not installed")
        return 77
    failed = 0
    for case in CASES:
        try:
            run_case(*case)
            print(f"passed: {case[0]}")
        except (AssertionError, subprocess.CalledProcessError) as error:
            failed += 1
            print(f"FAILED: {case[0]}: {error}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
