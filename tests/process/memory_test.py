#!/usr/bin/env python3
"""Runs under a limit on the address space (ulimit -v): a small program runs,
and running out of memory, in the program or in the compiler, is the
system's message and exit code 1, never a crash.

    memory_test.py <path to vnw>

Sanitizer builds reserve far more address space than any limit here leaves,
so there the test is skipped (exit code 77). Ends with the line "N passed,
N failed"; the exit code is 1 when any case failed.
"""
import os
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import expect, run_cases  # noqa: E402

VNW = os.path.abspath(sys.argv[1])
WAIT = 60
MB = 1 << 20

OUT_OF_MEMORY = {
    "e": b"Your program has run out of memory.\nOne moment please...",
    "r": "Ваша программа исчерпала доступную память.\nСекундочку, останавливаем...".encode("cp866"),
}
NO_REGION = {
    "e": b"There is not enough memory to start: the object region could not be reserved.",
    "r": "Недостаточно памяти для запуска: не удалось зарезервировать область объектов.".encode("cp866"),
}


def run(program, limit_mb, language="e"):
    """Runs the program under the limit; its exit code, standard output and
    error, and vn.err (or None)."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "prog.vnw"), "w") as f:
            f.write(program)
        with open(os.path.join(folder, "language.er"), "w") as f:
            f.write(language)
        limit = limit_mb * MB
        # The C locale: messages come in code page 866, as the system holds them.
        env = dict(os.environ, LC_ALL="C")
        done = subprocess.run([VNW, "prog.vnw"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=WAIT,
                              preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
        report = os.path.join(folder, "vn.err")
        error_file = open(report, "rb").read() if os.path.exists(report) else None
        return done.returncode, done.stdout, done.stderr, error_file


def a_small_program_runs_under_two_gigabytes():
    code, out, err, _ = run("? 1\n", 2048)
    expect((code, out, err) == (0, b"1\n", b""), f"exit {code}, output {out!r}, error {err!r}")


def the_program_running_out_of_memory_is_reported():
    program = "sequence s\ns = {}\nwhile 1 do\n    s &= repeat(1, 1000000)\nend while\n"
    for language in "er":
        code, _, err, report = run(program, 300, language)
        expect(code == 1, f"{language}: exit {code}")
        expect(OUT_OF_MEMORY[language] in err, f"{language}: standard error held {err[:200]!r}")
        expect(report is not None and OUT_OF_MEMORY[language] in report, f"{language}: vn.err held {report!r}")


def the_compiler_running_out_of_memory_is_reported():
    program = "".join(f'constant c{i} = "{"x" * 40}{i}"\n' for i in range(200000))
    code, _, err, report = run(program, 60)
    expect(code == 1, f"exit {code}, error {err[-300:]!r}")
    expect(OUT_OF_MEMORY["e"] in err, f"standard error held {err[-300:]!r}")
    expect(report is not None and OUT_OF_MEMORY["e"] in report, f"vn.err held {report!r}")


def no_room_for_the_object_region_is_not_the_programs_use():
    for language in "er":
        code, out, err, _ = run("? 1\n", 20, language)
        expect(code == 1 and out == b"", f"{language}: exit {code}, output {out!r}")
        expect(NO_REGION[language] in err, f"{language}: standard error held {err!r}")
        expect(OUT_OF_MEMORY[language] not in err, f"{language}: reported as the program's use: {err!r}")


def last_count(out):
    lines = out.split()
    return int(lines[-1]) if lines else 0


def a_sequence_grown_by_append_reaches_what_repeat_does():
    # Both run out of memory in a region of about 128 MB; the growth of a
    # sequence must not waste the room its earlier blocks leave.
    appended = ("sequence s\ns = {}\nwhile 1 do\n    s = append(s, 0)\n"
                "    if remainder(length(s), 1000000) = 0 then\n        printf(1, \"%d\\n\", length(s))\n"
                "    end if\nend while\n")
    repeated = ("sequence s\nfor n = 1000000 to 1000000000 by 1000000 do\n    s = {}\n"
                "    s = repeat(0, n)\n    printf(1, \"%d\\n\", n)\nend for\n")
    code_a, out_a, _, _ = run(appended, 300)
    code_r, out_r, _, _ = run(repeated, 300)
    expect(code_a == 1 and code_r == 1, f"exit codes {code_a} and {code_r}")
    expect(last_count(out_a) >= last_count(out_r),
           f"append reached {last_count(out_a)} elements, repeat {last_count(out_r)}")


CASES = [
    a_small_program_runs_under_two_gigabytes,
    the_program_running_out_of_memory_is_reported,
    the_compiler_running_out_of_memory_is_reported,
    no_room_for_the_object_region_is_not_the_programs_use,
    a_sequence_grown_by_append_reaches_what_repeat_does,
]


def main():
    if "--sanitized" in sys.argv:
        print("skipped: sanitizer build")
        return 77
    return run_cases(CASES)


if __name__ == "__main__":
    sys.exit(main())
