#!/usr/bin/env python3
"""vnw's command line: the options --help, -h, --version and -v, and a main
file without an extension run as it is named (a script with a #! line).

    command_line_test.py <path to vnw>

Each case runs vnw in a fresh folder with standard input a pipe that stays
open, so a run that waited for Enter would not end. Ends with the line "N
passed, N failed"; the exit code is 1 when any case failed.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import expect, run_cases  # noqa: E402

VNW = os.path.abspath(sys.argv[1])
WAIT = 20  # seconds for any run to end

VERSION_EN = re.compile(rb"Bilingual Vorlan Interpreter [0-9.]+ for Linux\.\n")
VERSION_RU = re.compile("Двуязычный интерпретатор Vorlan [0-9.]+ для Linux\\.\n".encode("cp866"))
USAGE_EN = b"usage: vnw [file[.vnw] [arguments...]]\n"
USAGE_RU = "вызов: vnw [файл[.vnw] [аргументы...]]\n".encode("cp866")
HELLO = '#!/usr/bin/env vnw\nputs(1, "hello from the script\\n")\n? length(command_line())\n'


# The C locale: English messages without language.er, and text in code page 866.
C_LOCALE = dict(os.environ, LC_ALL="C")


def run(folder, words, env=C_LOCALE, command=None):
    """Standard output, standard error and exit status of one run; the open
    standard input makes a wait for Enter run into the time limit."""
    process = subprocess.Popen(command or [VNW] + words, cwd=folder, env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        process.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError(f"{words}: the run did not end (waiting for Enter?)")
    finally:
        process.stdin.close()
    return process.stdout.read(), process.stderr.read(), process.returncode


def write(folder, name, text, mode=0o644):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)
    return path


def options_show_usage_or_version_without_waiting():
    for words, language, check in (
        (["--help"], None, lambda out: out.startswith(USAGE_EN) and b"--version" in out),
        (["-h", "more", "words"], None, lambda out: out.startswith(USAGE_EN)),
        (["--help"], "r", lambda out: out.startswith(USAGE_RU)),
        (["--version"], None, VERSION_EN.fullmatch),
        (["-v"], "r", VERSION_RU.fullmatch),
    ):
        with tempfile.TemporaryDirectory() as folder:
            if language:
                write(folder, "language.er", language)
            out, err, status = run(folder, words)
            expect(status == 0, f"{words}: exit status {status}")
            expect(err == b"", f"{words}: standard error held {err!r}")
            expect(check(out), f"{words}: standard output held {out!r}")


def an_option_word_that_names_a_file_runs_it():
    for word, file in (("-v", "-v.vnw"), ("--help", "--help"), ("-h", "-h.vnw")):
        with tempfile.TemporaryDirectory() as folder:
            write(folder, file, 'puts(1, "the program ran\\n")\n')
            out, err, status = run(folder, [word])
            expect((out, err, status) == (b"the program ran\n", b"", 0),
                   f"{word} with {file} present: {out!r}, {err!r}, exit status {status}")


def a_script_without_extension_runs_through_its_hash_bang_line():
    with tempfile.TemporaryDirectory() as folder:
        bin_dir = os.path.join(folder, "bin")
        os.mkdir(bin_dir)
        write(bin_dir, "hello", HELLO, 0o755)
        # The script is found along PATH, and env finds vnw there too.
        env = dict(C_LOCALE, PATH=os.pathsep.join([bin_dir, os.path.dirname(VNW), os.environ.get("PATH", "")]))
        out, err, status = run(folder, [], env=env, command=["hello", "one", "two"])
        expect((out, err, status) == (b"hello from the script\n4\n", b"", 0),
               f"hello one two: {out!r}, {err!r}, exit status {status}")


def the_name_with_its_extension_comes_first():
    with tempfile.TemporaryDirectory() as folder:
        write(folder, "tool", 'puts(1, "without the extension\\n")\n')
        write(folder, "tool.vnw", 'puts(1, "with the extension\\n")\n')
        out, err, status = run(folder, ["tool"])
        expect((out, status) == (b"with the extension\n", 0), f"tool: {out!r}, {err!r}, exit status {status}")


def a_name_without_extension_is_not_looked_for_along_path():
    # ls is along PATH, never ls.vnw: the message names ls.vnw as before.
    with tempfile.TemporaryDirectory() as folder:
        process = subprocess.run([VNW, "ls"], cwd=folder, env=C_LOCALE, input=b"\n", capture_output=True,
                                 timeout=WAIT)
        expect(process.returncode == 1, f"exit status {process.returncode}")
        expect(process.stderr == b"Can't open ls.vnw\n\nPress Enter\n", f"standard error held {process.stderr!r}")


CASES = [
    options_show_usage_or_version_without_waiting,
    an_option_word_that_names_a_file_runs_it,
    a_script_without_extension_runs_through_its_hash_bang_line,
    the_name_with_its_extension_comes_first,
    a_name_without_extension_is_not_looked_for_along_path,
]


def main():
    return run_cases(CASES)


if __name__ == "__main__":
    sys.exit(main())
