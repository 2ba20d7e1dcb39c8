#!/usr/bin/env python3
"""An error whose report file vn.err cannot be created is still shown: the
compile or run-time error on the console, then "Can't create error message
file: vn.err", and exit code 1.

    lost_report_test.py <path to vnw>

vn.err cannot be created in two ways: a folder without write access, and a
directory standing in vn.err's place. Root writes into any folder whatever
its mode bits say, so as root the read-only folder case runs vnw as the user
nobody; the directory in vn.err's place stops root too. Ends with the line
"N passed, N failed"; the exit code is 1 when any case failed.
"""
import os
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import expect, run_cases  # noqa: E402

VNW = os.path.abspath(sys.argv[1])
WAIT = 20  # seconds for any run to end
NOBODY = 65534

LOST = b"Can't create error message file: vn.err\n"

# program, the console text expected before the line about vn.err, what follows it
CASES = {
    "compile error": ("integer x\nx = \n",
                      b"prog.vnw:3\nSyntax error - expected to see an expression, not the end of file\n"
                      b"<end-of-file>\n^\n\n",
                      b""),
    "run-time error": ("procedure f(integer x)\n    ? 1 / x\nend procedure\nf(0)\n",
                       b"\nprog.vnw:2 in procedure f() \nattempt to divide by 0 \n... called from prog.vnw:4 \n",
                       b"\n\nPress Enter...\n"),
}


def read_only_folder(folder):
    """The folder loses its write access; returns the options that run vnw
    as a user the mode bits bind."""
    os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
    return {"user": NOBODY, "group": NOBODY, "extra_groups": []} if os.geteuid() == 0 else {}


def directory_in_its_place(folder):
    os.mkdir(os.path.join(folder, "vn.err"))
    return {}


def check(make_unwritable):
    for name, (program, shown, after) in CASES.items():
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "prog.vnw"), "w") as f:
                f.write(program)
            options = make_unwritable(folder)
            done = subprocess.run([VNW, "prog.vnw"], cwd=folder, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=WAIT, **options)
            os.chmod(folder, stat.S_IRWXU)  # so that it can be removed
            expect(done.returncode == 1, f"{name}: exit status {done.returncode}, expected 1")
            expect(done.stderr == shown + LOST + after, f"{name}: standard error held {done.stderr!r}")
            expect(not os.path.isfile(os.path.join(folder, "vn.err")), f"{name}: a vn.err was written")


def the_error_is_shown_when_the_folder_is_read_only():
    check(read_only_folder)


def the_error_is_shown_when_a_directory_stands_in_place_of_vn_err():
    check(directory_in_its_place)


def main():
    return run_cases([the_error_is_shown_when_the_folder_is_read_only,
                      the_error_is_shown_when_a_directory_stands_in_place_of_vn_err])


if __name__ == "__main__":
    sys.exit(main())
