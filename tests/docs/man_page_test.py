#!/usr/bin/env python3
"""The man page renders without a warning, in a UTF-8 and in the C locale,
through groff and through man, and what a reader looks for is in it.

    man_page_test.py <docs/vnw.1>
"""
import os
import subprocess
import sys

PAGE = os.path.abspath(sys.argv[1])

# What the rendered page must show: its sections and the words a user looks up.
SHOWN = ["NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES",
         "--help", "--version", "VLDIR", "VLINC", "LANG", "language.er", "vn.err", "vn.pro",
         "ctrace.out", "abort"]

RENDERERS = [
    ["groff", "-man", "-ww", "-Tutf8", PAGE],
    ["man", "--warnings", "-l", PAGE],
]


def main():
    failed = 0
    for locale in ("C.UTF-8", "C"):
        env = dict(os.environ, LANG=locale, LC_ALL=locale, MANWIDTH="80", MAN_KEEP_FORMATTING="0")
        for command in RENDERERS:
            done = subprocess.run(command, env=env, capture_output=True, text=True, errors="replace",
                                  stdin=subprocess.DEVNULL, timeout=60)
            name = f"{command[0]} in {locale}"
            # man prints bold as overstriking when its output is not a terminal.
            text = done.stdout
            while "\b" in text:
                at = text.index("\b")
                text = text[:at - 1] + text[at + 1:]
            missing = [word for word in SHOWN if word not in text]
            if done.returncode or done.stderr or missing:
                failed += 1
                print(f"{name}: exit {done.returncode}, warnings {done.stderr!r}, missing {missing}")
    print(f"{2 * len(RENDERERS) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
