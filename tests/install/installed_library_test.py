#!/usr/bin/env python3
"""An installed vnw finds the standard library with no setup.

Installs the build into a fresh prefix with cmake --install, checks that
every library file landed in <prefix>/share/vorlan/include, and runs the
installed vnw from a folder outside the source tree on a program that
includes library files by their bare names. With VLDIR set, the library is
looked for there instead, and a missing file is reported with that folder.

    installed_library_test.py <build directory> <source directory>
"""
import os
import subprocess
import sys
import tempfile

BUILD, SOURCE = (os.path.abspath(a) for a in sys.argv[1:3])

PROGRAM = b"""include text.vn
include map.vn as m
integer words
words = m:map_new()
m:map_add(words, upper("one"), 1)
m:map_add(words, upper("one"), 1)
printf(1, "%s %d\\n", {join(m:map_keys(words), ""), m:map_get(words, "ONE", 0)})
"""


def run(vnw, folder, env):
    return subprocess.run([vnw, "prog.vnw"], cwd=folder, env=env, capture_output=True, timeout=60)


def main():
    with tempfile.TemporaryDirectory(prefix="vnw-install-") as work:
        prefix = os.path.join(work, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
        library = sorted(f for f in os.listdir(os.path.join(SOURCE, "include")) if f.endswith(".vn"))
        installed = sorted(os.listdir(os.path.join(prefix, "share", "vorlan", "include")))
        failures = []
        if installed != library:
            failures.append(f"installed {installed}, the source tree holds {library}")
        folder = os.path.join(work, "elsewhere")
        os.mkdir(folder)
        with open(os.path.join(folder, "prog.vnw"), "wb") as f:
            f.write(PROGRAM)
        env = {k: v for k, v in os.environ.items() if k not in ("VLDIR", "VLINC")}
        env["LC_ALL"] = "C"
        vnw = os.path.join(prefix, "bin", "vnw")
        done = run(vnw, folder, env)
        if (done.returncode, done.stdout) != (0, b"ONE 2\n"):
            failures.append(f"the installed vnw gave {done.returncode} {done.stdout!r} {done.stderr!r}")
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        done = run(vnw, folder, dict(env, VLDIR=empty))
        if done.returncode != 1 or f"or in {empty}/include".encode() not in done.stderr:
            failures.append(f"with VLDIR set to an empty folder: {done.returncode} {done.stderr!r}")
        for failure in failures:
            print("FAIL", failure)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
