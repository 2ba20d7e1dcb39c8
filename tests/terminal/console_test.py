#!/usr/bin/env python3
"""Console and keyboard tests in a real terminal.

Each case runs vnw on a small program inside tmux (a private server socket,
an 80 by 25 window unless a case asks for another width, TERM=xterm-256color, a UTF-8 locale), types keys with
send-keys and reads the screen, with its colours, with capture-pane. Every
wait is bounded. After each run the terminal's modes are read back with
stty, so a run that leaves the terminal without echo or line editing fails.

    console_test.py [--wine] <path to vnw>

With --wine, vnw is the Windows build, run as `wine vnw.exe` in the pane
(Wine's console drives the terminal); the cases that stand on POSIX signals
are skipped.

Ends with the line "N passed, N failed, N skipped"; the exit code is 1 when
any case failed, 77 (skipped) when tmux is not installed. A case whose
service another part has not wired yet is skipped with the reason.
"""
import os
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import time

WINE = sys.argv[1] == "--wine"
VNW = os.path.abspath(sys.argv[-1])
COMMAND = f"wine {VNW}" if WINE else VNW
# The console device as a program names it.
TTY = "CON" if WINE else "/dev/tty"
# Wine's console leaves the terminal's signal keys to the terminal, so
# Ctrl+\ and Ctrl+Z never reach the program as keys there.
SIGNAL_KEYS = () if WINE else (("C-\\", 28), ("C-z", 26))
# Wine's console reads the keypad's Enter as the main one (no enhanced-key flag).
KEYPAD_ENTER = 13 if WINE else 284


def text(data):
    """Bytes a program writes to a text stream: lines end in CR LF on Windows."""
    return data.replace(b"\n", b"\r\n") if WINE else data
SOCKET = f"vorlan-console-{os.getpid()}"
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")
WAIT = 15.0  # seconds for anything to show up
LIFETIME = 600  # seconds, past the test's timeout: the longest any session lives

# Runs in the pane: vnw, then the exit status and the terminal's modes.
# The interrupt key is ignored here (only after vnw started) so that the
# report survives a vnw ended by it.
PANE_RUNNER = r"""
import signal, subprocess, sys, time
args = sys.argv[1:]
streams = {}
background = args[0] == "--background"  # a job of its own, not the terminal's foreground one
if background:
    args = args[1:]
while args[0] in ("--stdout", "--stderr"):
    streams[args[0][2:]] = open(args[1], "wb")
    args = args[2:]
def job_control():  # as a shell starts a job: the terminal's stop signals in force
    for sig in (signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP):
        signal.signal(sig, signal.SIG_DFL)
child = subprocess.Popen(args, **streams, process_group=0 if background else None, preexec_fn=job_control)
with open("pid.txt", "w") as f:
    f.write(str(child.pid))
signal.signal(signal.SIGINT, signal.SIG_IGN)
status = child.wait()
with open("stty.txt", "w") as out:
    subprocess.run(["stty", "-a"], stdout=out)
print("[exit %d]" % status, flush=True)
# The pane stays until the session is killed, or a while longer than the
# test may take, so that a test killed on its timeout leaves nothing running.
time.sleep(LIFETIME)
"""


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args], env=ENV, check=check,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)


class Run:
    """One vnw run in its own tmux session and directory."""
    count = 0

    def __init__(self, program, language=None, stdout_file=None, background=False, columns=80,
                 stderr_file=None):
        Run.count += 1
        self.name = f"case{Run.count}"
        self.dir = tempfile.mkdtemp(prefix="vnw-term-")
        with open(os.path.join(self.dir, "prog.vnw"), "w", encoding="utf-8") as f:
            f.write(program)
        with open(os.path.join(self.dir, "pane_runner.py"), "w") as f:
            f.write(PANE_RUNNER.replace("LIFETIME", str(LIFETIME)))
        if language:
            with open(os.path.join(self.dir, "language.er"), "w") as f:
                f.write(language)
        tmux("new-session", "-d", "-s", self.name, "-x", str(columns), "-y", "25", "-c", self.dir,
             "exec python3 pane_runner.py " + ("--background " if background else "")
             + (f"--stdout {stdout_file} " if stdout_file else "")
             + (f"--stderr {stderr_file} " if stderr_file else "") + f"{COMMAND} prog.vnw")
        tmux("set-option", "-t", self.name, "status", "off")

    def keys(self, *keys):
        tmux("send-keys", "-t", self.name, *keys)

    def screen(self, colours=False):
        args = ["capture-pane", "-p", "-t", self.name] + (["-e"] if colours else [])
        return tmux(*args).stdout

    def lines(self):
        return self.screen().split("\n")

    def wait_for(self, text, colours=False):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if text in self.screen(colours):
                return True
            time.sleep(0.05)
        raise AssertionError(f"{text!r} did not appear; the screen:\n{self.screen(colours)}")

    def exit_status(self):
        self.wait_for("[exit ")
        shown = self.screen()
        return int(shown[shown.index("[exit ") + 6:].split("]")[0])

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def wait_for_file(self, name, data):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if os.path.exists(os.path.join(self.dir, name)) and data in self.file(name):
                return
            time.sleep(0.05)
        raise AssertionError(f"{data!r} did not reach {name}")

    def cursor_visible(self):
        return tmux("display-message", "-p", "-t", self.name, "#{cursor_flag}").stdout.strip() == "1"

    def modes_restored(self):
        with open(os.path.join(self.dir, "stty.txt")) as f:
            words = f.read().replace(";", " ").split()
        return all(w in words for w in ("icanon", "echo", "icrnl", "isig"))

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        tmux("kill-session", "-t", self.name, check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


class Skipped(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def finished(run, status=0):
    got = run.exit_status()
    expect(got == status, f"exit status {got}, expected {status}")
    expect(run.modes_restored(), "the terminal's modes were not restored")


# ---- cases ------------------------------------------------------------------------------

def position_clear_screen_and_tabs():
    with Run('puts(1, "old text\\n")\n'
             'clear_screen()\n'
             'position(3, 5)\n'
             'puts(1, "A\\tB\\tC")\n'
             'position(25, 78)\n'
             'puts(1, "xyz")\n'
             'position(10, 1)\n') as run:
        finished(run)
        lines = run.lines()
        expect("old text" not in run.screen(), "clear_screen left the old text")
        expect(lines[2] == "    A   B       C", f"line 3 is {lines[2]!r}")
        expect(lines[24].endswith("xyz") and len(lines[24]) == 80, f"line 25 is {lines[24]!r}")
        expect(lines[9].startswith("[exit 0]"), "the cursor was not left at line 10")


def colours_from_the_attribute_bits():
    with Run('machine_proc(9, 14)\n'
             'machine_proc(10, 1)\n'
             'puts(1, "yellow on blue")\n'
             'machine_proc(9, 7)\n'
             'machine_proc(10, 0)\n'
             'puts(1, "\\nplain\\n")\n'
             'machine_proc(9, 4)\n'
             'machine_proc(10, 2)\n'
             'puts(1, "red on green\\n")\n'
             'machine_proc(9, 7)\n'
             'machine_proc(10, 0)\n') as run:
        finished(run)
        shown = run.screen(colours=True)
        # PC yellow (14) is bright brown: terminal colour 3 + 8; PC blue is terminal blue.
        expect("\x1b[93m\x1b[44myellow on blue" in shown, f"yellow on blue is shown as {shown[:60]!r}")
        expect("\x1b[31m\x1b[42mred on green" in shown, "red on green is missing")
        plain = shown.split("\n")[1]
        expect("plain" in plain and not re.search(r"\x1b\[[349][0-7]m", plain), f"plain text is shown as {plain!r}")


def wrap_off_and_scrolling_by_code_8():
    with Run('clear_screen()\n'
             'machine_proc(7, 0)\n'
             'puts(1, repeat(\'a\', 100) & "\\n")\n'
             'machine_proc(7, 1)\n'
             'puts(1, repeat(\'b\', 90) & "\\n")\n'
             'for i = 1 to 6 do\n'
             '    printf(1, "L%d\\n", i)\n'
             'end for\n'
             'machine_proc(8, {2, 4, 7})\n'
             'machine_proc(8, {-1, 9, 10})\n'
             'position(12, 1)\n') as run:
        finished(run)
        lines = run.lines()
        expect(lines[0] == "a" * 80, f"line 1 is {lines[0]!r}")
        expect(lines[1] == "b" * 80 and lines[2] == "b" * 10, "the long line did not wrap")
        # Lines 4..7 held L1..L4: moved up by two, the freed two blank.
        expect(lines[3:7] == ["L3", "L4", "", ""], f"lines 4-7 are {lines[3:7]!r}")
        expect(lines[7:10] == ["L5", "", "L6"], f"lines 8-10 are {lines[7:10]!r}")


def screen_cells_round_trip():
    with Run('clear_screen()\n'
             'machine_proc(59, {2, 3, {\'H\', #1F, \'i\', #4E}})\n'
             'position(4, 1)\n'
             '? machine_func(58, {2, 3})\n'
             '? machine_func(58, {2, 4})\n'
             '? machine_func(25, 0)\n') as run:
        finished(run)
        lines = run.lines()
        expect(lines[1] == "  Hi", f"line 2 is {lines[1]!r}")
        expect(lines[3:6] == ["{72,31}", "{105,78}", "{6,1}"], f"lines 4-6 are {lines[3:6]!r}")
        expect("\x1b[97m\x1b[44mH" in run.screen(colours=True), "the cell's colours are not shown")


def get_key_codes():
    with Run('integer k\n'
             'puts(1, "ready\\n")\n'
             'while 1 do\n'
             '    k = get_key()\n'
             '    if k = \'q\' then exit end if\n'
             '    if k != -1 then printf(1, "%d ", k) end if\n'
             'end while\n'
             'puts(1, "\\n")\n') as run:
        run.wait_for("ready")
        # Ctrl+\ and Ctrl+Z are keys, not the terminal's quit and suspend.
        keys = ["F1", "Up", "Left", "Right", "Down", "KPEnter", "Enter", "x"] + [k for k, _ in SIGNAL_KEYS]
        for key in keys + ["q"]:
            run.keys(key)
        finished(run)
        codes = f"315 328 331 333 336 {KEYPAD_ENTER} 13 120" + "".join(f" {code}" for _, code in SIGNAL_KEYS)
        expect(run.lines()[1] == codes, f"the codes are {run.lines()[1]!r}")


def line_editor_backspace_and_ctrl_z():
    with Run('object s\n'
             'puts(1, "name? ")\n'
             's = gets(0)\n'
             'puts(1, "\\n")\n'
             '? s\n'
             '? getc(0)\n') as run:
        run.wait_for("name?")
        run.keys("abc", "BSpace", "d")
        run.wait_for("name? abd")
        run.keys("Enter")
        run.wait_for("{97,98,100,10}")
        if not SIGNAL_KEYS:
            raise Skipped("Ctrl+Z does not reach the program under Wine")
        run.keys("C-z", "Enter")
        finished(run)
        lines = run.lines()
        expect(lines[0] == "name? abd", f"line 1 is {lines[0]!r}")
        # Ctrl+Z is echoed as its PC glyph and Enter leaves the cursor after it.
        expect(lines[2] == "→-1", f"getc after Ctrl+Z gave {lines[2]!r}")


# A key read takes the terminal's modes before "ready" shows: keys typed
# after it reach the line editor, never the terminal's own line editing.
KEYS_READY = 'if get_key() then end if\nputs(1, "ready\\n")\n'


def a_typed_line_reaches_the_last_column():
    # Typing from the first column: what fits before the last column is kept.
    program = (KEYS_READY +
               'object s\n'
               'while 1 do\n'
               '    s = gets(0)\n'
               '    if atom(s) then exit end if\n'
               '    printf(1, "\\n[%d]\\n", length(s) - 1)\n'
               'end while\n')
    for columns, typed, kept in ((120, 100, 100), (120, 130, 119), (80, 100, 79)):
        with Run(program, columns=columns) as run:
            run.wait_for("ready")
            run.keys("x" * typed, "Enter")
            run.wait_for("]")
            run.keys("C-d")
            finished(run)
            expect(f"[{kept}]" in run.screen(), f"{columns} columns, {typed} typed: the screen\n{run.screen()}")
            expect(run.lines()[1] == "x" * kept, f"{columns} columns: the echo is {run.lines()[1]!r}")


def ctrl_d_ends_the_input_only_at_the_start_of_a_line():
    with Run(KEYS_READY +
             'object s\n'
             's = gets(0)\n'
             'puts(1, "\\n")\n'
             '? s\n'
             '? gets(0)\n'
             '? getc(0)\n') as run:
        run.wait_for("ready")
        run.keys("ab", "C-d", "c")
        run.wait_for("abc")
        run.keys("Enter")
        run.wait_for("{97,98,99,10}")
        run.keys("C-d")  # no Enter: the line ends at once, as Ctrl+Z and Enter end it
        finished(run)
        lines = run.lines()
        expect(lines[:5] == ["ready", "abc", "{97,98,99,10}", "-1", "10"], f"the screen begins {lines[:5]!r}")


def russian_text_is_cyrillic():
    with Run('вывести(1, "Привет, мир!\\n")\n'
             'position(30, 2)\n', language="r") as run:
        run.wait_for("Привет, мир!")
        run.wait_for("попытка вывода курсора за пределы экрана, строка 30, колонка 2")
        run.keys("Enter")  # the failure report waits for Enter
        finished(run, status=1)


def interrupt_key_counted_then_ending_the_run():
    with Run('machine_proc(42, 0)\n'
             'puts(1, "counting\\n")\n'
             'while get_key() != \'q\' do end while\n'
             '? machine_func(43, 0)\n'
             '? machine_func(43, 0)\n'
             'machine_proc(42, 1)\n'
             'puts(1, "ending\\n")\n'
             'while 1 do end while\n') as run:
        run.wait_for("counting")
        for _ in range(3):
            run.keys("C-c")
            time.sleep(0.1)
        run.keys("q")
        run.wait_for("ending")
        expect(run.lines()[1:3] == ["3", "0"], f"code 43 gave {run.lines()[1:3]!r}")
        # A loop that only computes ends at its jump back, through the normal end.
        run.keys("C-c")
        run.wait_for("Press Enter...")
        run.keys("Enter")
        finished(run, status=1)


def interrupt_key_in_a_for_loop_that_only_computes():
    with Run('integer n\n'
             'puts(1, "looping\\n")\n'
             'n = 0\n'
             'for i = 1 to 1000000000 do n += 1 end for\n'
             'puts(1, "after the loop\\n")\n') as run:
        run.wait_for("looping")
        run.keys("C-c")
        run.wait_for("Press Enter...")
        run.keys("Enter")
        finished(run, status=1)
        expect("after the loop" not in run.screen(), "the program went on after the interrupt key")


def interrupt_key_during_a_key_wait_ends_through_the_end_of_the_run():
    # The end of a run with exit code 1: "Press Enter..." and its wait, in
    # the run's language; a loop that reads no key still ends (the case above).
    for language, press_enter in ((None, "Press Enter..."), ("r", "Нажмите Enter...")):
        with Run('puts(1, "waiting\\n")\n'
                 'object k\n'
                 'k = machine_func(26, 0)\n'
                 'puts(1, "after the key\\n")\n', language=language) as run:
            run.wait_for("waiting")
            run.keys("C-c")
            run.wait_for(press_enter)
            expect("[exit" not in run.screen(), "the run ended without waiting for Enter")
            run.keys("Enter")
            finished(run, status=1)
            expect("after the key" not in run.screen(), "the program went on after the interrupt key")


def interrupt_key_during_output_to_a_file_ends_through_the_end_of_the_run():
    with Run('puts(2, "writing\\n")\n'
             'while 1 do puts(1, "0123456789") end while\n', stdout_file="out.txt") as run:
        run.wait_for("writing")
        run.keys("C-c")
        run.wait_for("Press Enter...")
        run.keys("Enter")
        finished(run, status=1)
        written = run.file("out.txt")
        # Nothing buffered was lost: the file holds whole pieces only.
        expect(len(written) > 0 and len(written) % 10 == 0, f"the file holds {len(written)} bytes")


def interrupt_key_during_a_blocked_read_ends_at_once_losing_no_output():
    # A read of the terminal as a file serves no interrupt: the run ends at
    # once after the grace second, with what it wrote still written out.
    with Run('integer f, t\n'
             'f = open("written.txt", "w")\n'
             'puts(f, "written with puts to a file\\n")\n'
             'puts(1, "a line to the standard output\\n")\n'
             'puts(2, "reading\\n")\n'
             f't = open("{TTY}", "r")\n'
             '? getc(t)\n', stdout_file="out.txt") as run:
        run.wait_for("reading")
        run.keys("C-c")
        finished(run, status=1)
        expect(run.file("out.txt") == text(b"a line to the standard output\n"),
               f"the output held {run.file('out.txt')!r}")
        expect(run.file("written.txt") == text(b"written with puts to a file\n"),
               f"the file held {run.file('written.txt')!r}")


def file_1_redirected_file_2_on_the_screen():
    with Run('puts(1, "to the file\\n")\n'
             'puts(2, "to the screen\\n")\n', stdout_file="out.txt") as run:
        finished(run)
        expect(run.file("out.txt") == text(b"to the file\n"), f"the file holds {run.file('out.txt')!r}")
        expect(run.lines()[0] == "to the screen" and "to the file" not in run.screen(), "file 1 reached the screen")


def file_2_redirected_gets_the_console_text_while_the_screen_stays_on_the_terminal():
    # With standard error sent to a file, file 2, the warnings, the compile or
    # run-time error and the "Press Enter" prompt go there (as UTF-8 in a
    # UTF-8 locale); position and clear_screen still work the terminal, and
    # the prompt's wait reads the terminal's keys.
    if WINE:
        raise Skipped("standard error in UTF-8: Windows text is code page 866")
    unused = 'procedure p()\n    integer spare\nend procedure\np()\n'
    warning = "Внимание: частная переменная spare в p() в prog.vnw - не используется"
    runs = (  # program, texts of standard error, the screen's fifth line
        (unused + 'clear_screen()\nposition(5, 10)\nputs(1, "на экране")\nputs(2, "в файл ошибок\\n")\n? 1/0\n',
         ["в файл ошибок\n", "prog.vnw:9\nделение на ноль не допускается", warning, "Нажмите Enter..."],
         " " * 9 + "на экране"),
        (unused + 'puts(1, "€")\n',
         ["prog.vnw:5\nэтого символа нет в кодовой странице 866\nputs(1, \"?\")\n         ^\n", warning,
          "Нажмите Enter"],
         None),
    )
    for program, parts, fifth_line in runs:
        with Run(program, language="r", stderr_file="err.txt") as run:
            run.wait_for_file("err.txt", b"Enter")
            expect("[exit" not in run.screen(), "the run ended without waiting for Enter")
            run.keys("Enter")
            finished(run, status=1)
            err = run.file("err.txt").decode("utf-8")
            for part in parts:
                expect(part in err, f"{part!r} is not in standard error: {err!r}")
            shown = run.lines()
            expect(fifth_line is None or shown[4].startswith(fifth_line), f"the screen shows {shown[:6]}")
            expect(not any(part.split("\n")[0] in run.screen() for part in parts),
                   f"console text reached the screen: {run.screen()!r}")


def a_background_job_that_only_writes_runs_to_its_end():
    # The terminal stops a background job that changes its modes.
    with Run('puts(2, "from the background\\n")\n'
             'puts(1, "to the file\\n")\n', stdout_file="out.txt", background=True) as run:
        finished(run)
        expect("from the background" in run.screen(), "file 2 did not reach the screen")
        expect(run.file("out.txt") == text(b"to the file\n"), f"the file holds {run.file('out.txt')!r}")


def hidden_cursor_comes_back_after_a_signal():
    with Run('machine_proc(6, #2000)\n'
             'puts(1, "hidden\\n")\n'
             'while get_key() = -1 do end while\n') as run:
        run.wait_for("hidden")
        expect(not run.cursor_visible(), "code 6 with #2000 left the cursor visible")
        if WINE:
            raise Skipped("Windows has no SIGTERM")
        os.kill(int(run.file("pid.txt")), signal.SIGTERM)
        finished(run, status=-signal.SIGTERM)
        expect(run.cursor_visible(), "the cursor stayed hidden after the run")


CASES = [
    position_clear_screen_and_tabs,
    colours_from_the_attribute_bits,
    wrap_off_and_scrolling_by_code_8,
    screen_cells_round_trip,
    get_key_codes,
    line_editor_backspace_and_ctrl_z,
    a_typed_line_reaches_the_last_column,
    ctrl_d_ends_the_input_only_at_the_start_of_a_line,
    russian_text_is_cyrillic,
    interrupt_key_counted_then_ending_the_run,
    interrupt_key_in_a_for_loop_that_only_computes,
    interrupt_key_during_a_key_wait_ends_through_the_end_of_the_run,
    interrupt_key_during_output_to_a_file_ends_through_the_end_of_the_run,
    interrupt_key_during_a_blocked_read_ends_at_once_losing_no_output,
    file_1_redirected_file_2_on_the_screen,
    file_2_redirected_gets_the_console_text_while_the_screen_stays_on_the_terminal,
    a_background_job_that_only_writes_runs_to_its_end,
    hidden_cursor_comes_back_after_a_signal,
]


def main():
    if not os.access(VNW, os.X_OK):
        print(f"no vnw at {VNW}")
        return 1
    if shutil.which("tmux") is None:
        print("skipped: tmux is not installed")
        return 77  # the test's SKIP_RETURN_CODE
    passed = failed = skipped = 0
    # A session that lives as long as the server does, so that the server
    # never ends between two cases.
    tmux("new-session", "-d", "-s", "keeper", f"sleep {LIFETIME}")
    try:
        for case in CASES:
            try:
                case()
                passed += 1
                print(f"ok   {case.__name__}")
            except Skipped as e:
                skipped += 1
                print(f"skip {case.__name__}: {e}")
            except (AssertionError, subprocess.CalledProcessError, OSError, ValueError) as e:
                failed += 1
                print(f"FAIL {case.__name__}: {e}")
    finally:
        tmux("kill-server", check=False)
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
