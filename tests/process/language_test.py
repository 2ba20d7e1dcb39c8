#!/usr/bin/env python3
"""The language of messages: language.er decides whenever it exists;
without it, a locale whose messages language is Russian (the first of
LC_ALL, LC_MESSAGES and LANG that is set and not empty begins with "ru")
selects Russian.

    language_test.py <path to vnw>

Each case runs vnw on a main file that does not exist, in a fresh folder,
and compares the message it shows. LC_CTYPE=C keeps every case's text
unconverted whatever the other variables name. Ends with the line "N
passed, N failed"; the exit code is 1 when any case failed (each wrong row
of the table is listed).
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import expect, run_cases  # noqa: E402

VNW = os.path.abspath(sys.argv[1])
WAIT = 20  # seconds for any run to end

ENGLISH = b"Can't open nosuch.vnw\n\nPress Enter\n"
RUSSIAN = "Не могу открыть nosuch.vnw\n\nНажмите Enter\n".encode("cp866")

# LC_ALL, LC_MESSAGES, LANG ("" is set but empty, None is not set), the
# contents of language.er (None: no such file), the message expected
CASES = [
    (None, None, "ru_RU.UTF-8", None, RUSSIAN),
    (None, None, "ru", None, RUSSIAN),
    ("", "", "ru_RU.KOI8-R", None, RUSSIAN),       # empty ones count as not set
    (None, "ru_RU", "en_US.UTF-8", None, RUSSIAN),  # LC_MESSAGES before LANG
    (None, "en_US", "ru_RU.UTF-8", None, ENGLISH),
    ("ru_RU.KOI8-R", "en_US", "en_US", None, RUSSIAN),  # LC_ALL before both
    ("C", "ru_RU", "ru_RU", None, ENGLISH),
    (None, None, "uk_UA.UTF-8", None, ENGLISH),
    (None, None, "C.UTF-8", None, ENGLISH),
    (None, None, None, None, ENGLISH),
    (None, None, "ru_RU.UTF-8", "e", ENGLISH),      # language.er still decides
    (None, None, "ru_RU.UTF-8", "", ENGLISH),
    (None, None, "en_US.UTF-8", "r", RUSSIAN),
]


def run(lc_all, lc_messages, lang, language_er):
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
    env["LC_CTYPE"] = "C"
    for name, value in (("LC_ALL", lc_all), ("LC_MESSAGES", lc_messages), ("LANG", lang)):
        if value is not None:
            env[name] = value
    with tempfile.TemporaryDirectory() as folder:
        if language_er is not None:
            with open(os.path.join(folder, "language.er"), "w") as f:
                f.write(language_er)
        return subprocess.run([VNW, "nosuch"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=WAIT)


def language_er_else_the_locale_decides():
    wrong = []
    for lc_all, lc_messages, lang, language_er, expected in CASES:
        done = run(lc_all, lc_messages, lang, language_er)
        if done.returncode != 1 or done.stderr != expected:
            wrong.append(f"LC_ALL={lc_all} LC_MESSAGES={lc_messages} LANG={lang} language.er={language_er!r}: "
                         f"exit status {done.returncode}, standard error {done.stderr!r}")
    expect(not wrong, "\n".join(wrong))


def main():
    return run_cases([language_er_else_the_locale_decides])


if __name__ == "__main__":
    sys.exit(main())
