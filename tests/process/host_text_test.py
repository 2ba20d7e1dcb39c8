#!/usr/bin/env python3
"""Text at the host boundary that program tests cannot feed: standard input
arriving in pieces that cut UTF-8 characters apart.

    host_text_test.py <path to vnw>

Ends with the line "N passed, N failed"; the exit code is 1 when any case
failed.
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import expect, run_cases  # noqa: E402
from ending_test import VNW, WAIT  # noqa: E402

UTF8 = dict(os.environ, LC_ALL="C.UTF-8")


def characters_cut_between_two_reads_come_whole():
    # The main file's name is asked for (no file on the command line) and the
    # program reads a line: both arrive in pieces, each piece read on its own.
    pieces = [b"\xd0", b"\xbc\xd0\xb8\xd1", b"\x80\n",  # "мир": the name of the main file
              b"\xe2\x95", b"\x90\xd1", b"\x8f\n"]      # "═я": a line for gets(0)
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "мир.vnw"), "w", encoding="utf-8") as f:
            f.write('? equal(gets(0), "═я\\n")\nputs(1, "мир\\n")\n')
        run = subprocess.Popen([VNW], cwd=folder, env=UTF8, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
        for piece in pieces:
            run.stdin.write(piece)
            run.stdin.flush()
            time.sleep(0.1)
        out, _ = run.communicate(timeout=WAIT)
        expect(run.returncode == 0, f"exit status {run.returncode}")
        expect(out == "1\nмир\n".encode(), f"standard output held {out!r}")


CASES = [
    characters_cut_between_two_reads_come_whole,
]

if __name__ == "__main__":
    sys.exit(run_cases(CASES))
