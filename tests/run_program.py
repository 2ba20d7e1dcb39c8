#!/usr/bin/env python3
"""Runs one Vorlan program test and compares what a user would see.

A test is tests/programs/<group>/<name>.vnw. The files beside it with the same
name say how to run it and what to expect; each is optional:

  <name>.stdin    bytes fed to standard input (default: empty input)
  <name>.args     extra command-line words, one per line, after the file name
  <name>.argv     the whole command line after vnw, one word per line, in
                  place of the file name and <name>.args (empty: no words)
  <name>.lang     copied to language.er (its first byte 'r' selects Russian)
  <name>.env      NAME=value lines added to the environment; the locale
                  variables (LANG, LC_*) are not inherited, so a test runs in
                  the C locale unless these lines set another
  <name>.stdout   expected standard output, byte for byte (default: empty)
  <name>.stderr   expected standard error, byte for byte (default: empty)
  <name>.vn.err   expected bytes of vn.err (default: vn.err must not exist)
  <name>.vn.pro   expected bytes of the profile vn.pro (default: no vn.pro file)
  <name>.ctrace.out  expected bytes of the trace file ctrace.out (default: no
                  ctrace.out file)
  <name>.exit     expected exit code (default: 0)

The program's whole folder is copied to a fresh directory, which becomes the
current directory, and vnw is run there as `vnw <name>.vnw [args...]`, so the
names in messages and in vn.err are the short ones. The marker @DIR@ in any
expected file stands for that directory.

    run_program.py [--wine] VNW PROGRAM

With --wine, VNW is the Windows build and runs under Wine. Its standard
output and error are Windows text streams, so each line feed expected there
stands for CR LF (report files keep their bytes); where the Windows build differs
otherwise (platform code and name, path separators), <name>.windows.<suffix>
holds its own expectation, or its own input (.env, .args, ...), and is taken
instead of <name>.<suffix>, without any change. @DIR@ stands for the
directory as Windows names it.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def read(path, default=None):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def read_file(path):
    """The bytes of a regular file, or None (missing, or a directory in its place)."""
    return read(path) if os.path.isfile(path) else None


def show(label, expected, actual):
    sys.stderr.write(f"--- {label}: expected\n{expected!r}\n--- {label}: got\n{actual!r}\n")


# The outputs Windows writes as text streams.
TEXT_OUTPUTS = (".stdout", ".stderr")


def windows_name(path):
    """The name Wine gives a host path: on drive Z:, with backslashes."""
    return "Z:" + path.replace("/", "\\")


def main():
    args = sys.argv[1:]
    wine = args[0] == "--wine"
    if wine:
        args = args[1:]
    vnw, program = os.path.abspath(args[0]), os.path.abspath(args[1])
    folder, file = os.path.split(program)
    stem = os.path.join(folder, file[:-len(".vnw")])

    def given(suffix, default=None):
        """An input file's bytes: the Windows build's own one first."""
        own = read(stem + ".windows" + suffix) if wine else None
        return own if own is not None else read(stem + suffix, default)

    with tempfile.TemporaryDirectory(prefix="vnw-test-") as work:
        run_dir = os.path.join(work, "run")
        shutil.copytree(folder, run_dir)
        for leftover in ("vn.err", "vn.pro", "ctrace.out", "language.er"):
            if os.path.exists(os.path.join(run_dir, leftover)):
                os.remove(os.path.join(run_dir, leftover))
        lang = given(".lang")
        if lang is not None:
            with open(os.path.join(run_dir, "language.er"), "wb") as f:
                f.write(lang)
        args = [a for a in (given(".args", b"").decode().splitlines()) if a]
        argv = given(".argv")
        words = [file] + args if argv is None else [a for a in argv.decode().splitlines() if a]
        env = {key: value for key, value in os.environ.items()
               if key != "VLINC" and key != "LANG" and not key.startswith("LC_")}
        for line in given(".env", b"").decode().splitlines():
            if "=" in line:
                key, value = line.split("=", 1)
                env[key] = value.replace("@DIR@", run_dir)
        def run():
            return subprocess.run((["wine"] if wine else []) + [vnw] + words, cwd=run_dir, env=env,
                                  input=given(".stdin", b""),
                                  capture_output=True, timeout=50)

        def nothing_made():
            ours = {"language.er"} if lang is not None else set()
            return not set(os.listdir(run_dir)) - set(os.listdir(folder)) - ours

        try:
            done = run()
            # Under heavy load Wine now and then ends a start with exit code 1
            # before the program runs: no output on either stream and no file
            # made. The program itself never fails silently, so such a run is
            # started once more (a program that really does end that way gives
            # the same result again).
            if wine and done.returncode == 1 and not done.stdout and not done.stderr and nothing_made():
                sys.stderr.write("wine: exit code 1 with no output and no file made; started once more\n")
                done = run()
        except subprocess.TimeoutExpired:
            sys.stderr.write("program did not finish within 50 seconds\n")
            return 1

        def expect(suffix, default):
            own = read(stem + ".windows" + suffix) if wine else None
            data = own if own is not None else read(stem + suffix, default)
            if data is None:
                return None
            if wine and own is None and suffix in TEXT_OUTPUTS:
                data = data.replace(b"\n", b"\r\n")
            return data.replace(b"@DIR@", (windows_name(run_dir) if wine else run_dir).encode())

        ok = True
        for label, expected, actual in (
            ("stdout", expect(".stdout", b""), done.stdout),
            ("stderr", expect(".stderr", b""), done.stderr),
            ("vn.err", expect(".vn.err", None), read(os.path.join(run_dir, "vn.err"))),
            ("vn.pro", expect(".vn.pro", None), read_file(os.path.join(run_dir, "vn.pro"))),
            ("ctrace.out", expect(".ctrace.out", None), read_file(os.path.join(run_dir, "ctrace.out"))),
        ):
            if expected != actual:
                show(label, expected, actual)
                ok = False
        code = int(expect(".exit", b"0").strip() or 0)
        if done.returncode != code:
            sys.stderr.write(f"exit code: expected {code}, got {done.returncode}\n")
            ok = False
        if not ok:
            # The files the run made tell a run that never started from one
            # that ended early (a report file still under its .tmp name).
            made = sorted(set(os.listdir(run_dir)) - set(os.listdir(folder)))
            sys.stderr.write(f"exit code {done.returncode}; files made: {', '.join(made) or 'none'}\n")
        return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
