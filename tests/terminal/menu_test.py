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
SOCKET = f"vorlan-menu-{os.getpid()}"  # one server a case: SOCKET and the program's name
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")
WAIT = 15.0
CHOSEN = "\x1b[97m\x1b[42m>"  # the chosen item: bright white on green

# What each spelling shows: the title, the second item's result, the third
# item's result, and the goodbye line.
CASES = [
    ("menu.vnw", "Menu", "Squares: 1 4 9 16 25", "Colour scheme 2 of 4", "Goodbye."),
    ("menu_ru.vnw", "Меню", "Квадраты: 1 4 9 16 25", "Цвета 2 из 4", "До свидания."),
]


class Session:
    """A tmux server of its own, with one window running one program."""

    def __init__(self, program, folder):
        self.socket = f"{SOCKET}-{program}"
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "menu", "-c", folder,
                  f"'{VNW}' {program}; echo \"[exit $?]\"; sleep 60")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], env=ENV, check=True,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "menu", *keys)

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if colours else []), "-t", "menu")

    def wait_for(self, text, colours=False):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            shown = self.screen(colours)
            if text in shown:
                return shown
            time.sleep(0.05)
        raise AssertionError(f"{text!r} did not show up; the screen:\n{self.screen()}")

    def close(self):
        self.tmux("kill-server")


def chosen_line(shown):
    lines = [line for line in shown.splitlines() if CHOSEN in line]
    assert len(lines) == 1, f"not one chosen item:\n{shown}"
    return lines[0]


def run_case(program, title, squares, scheme, goodbye):
    work = tempfile.mkdtemp(prefix="vnw-menu-")
    try:
        shutil.copy(os.path.join(EXAMPLES, program), work)
        session = Session(program, work)
        try:
            shown = session.wait_for(title)
            assert "1 " in chosen_line(session.wait_for(CHOSEN, colours=True)), shown
            session.keys("Down")
            session.wait_for(CHOSEN + " 2", colours=True)
            session.keys("Enter")
            session.wait_for(squares)
            session.keys("Down", "Enter")
            shown = session.wait_for(scheme, colours=True)
            # The second scheme: bright yellow on blue for the whole screen.
            assert "\x1b[93m\x1b[44m" in shown, shown
            session.keys("Up", "Up", "Up")
            session.wait_for(CHOSEN + " 4", colours=True)  # Up from the first item wraps to the last
            session.keys("2")
            session.wait_for(CHOSEN + " 2", colours=True)
            session.keys("q")
            shown = session.wait_for("[exit 0]")
            assert goodbye in shown and title not in shown, shown
        finally:
            session.close()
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
