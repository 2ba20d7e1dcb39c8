#!/usr/bin/env python3
"""How a run ends when its output cannot go where it was sent, or a signal
ends it: nothing written is lost, and a failure is never reported as success.

    ending_test.py <path to vnw>

Each case runs vnw on a small program in a fresh directory, with bounded
waits. Ends with the line "N passed, N failed"; the exit code is 1 when any
case failed.
"""
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import expect, run_cases  # noqa: E402

VNW = os.path.abspath(sys.argv[1])
WAIT = 20  # seconds for any run to end


def start(folder, program, **options):
    with open(os.path.join(folder, "prog.vnw"), "w") as f:
        f.write(program)
    return subprocess.Popen([VNW, "prog.vnw"], cwd=folder, **options)


def standard_output_that_cannot_be_flushed_fails_the_run():
    with tempfile.TemporaryDirectory() as folder, open("/dev/full", "wb") as full:
        run = start(folder, '? 1\n', stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE)
        _, err = run.communicate(timeout=WAIT)
        expect(run.returncode == 1, f"exit status {run.returncode}, expected 1")
        expect(err == b"can't write to file number 1\n", f"standard error held {err!r}")


def a_broken_pipe_with_sigpipe_ignored_ends_the_run():
    # As some services and CI runners start their children: SIGPIPE ignored.
    with tempfile.TemporaryDirectory() as folder:
        run = start(folder, 'while 1 do puts(1, "a line of output\\n") end while\n',
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        expect(run.stdout.read(17) == b"a line of output\n",
               "the program's output did not arrive")
        run.stdout.close()
        try:
            run.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            run.kill()
            run.wait()
            raise AssertionError("the run went on writing to the closed pipe")
        err = run.stderr.read()
        expect(run.returncode != 0, "the run ended with exit status 0")
        expect(err == b"", f"standard error held {err!r}")


# Writes to a file and to standard output, both kept in their buffers, then
# computes for ever.
WRITES_THEN_LOOPS = ('integer f\n'
                     'f = open("written.txt", "w")\n'
                     'puts(f, "written with puts to a file\\n")\n'
                     'puts(1, "a line to the standard output\\n")\n'
                     'puts(2, "waiting\\n")\n'
                     'while 1 do end while\n')


def end_signals_lose_no_written_output():
    for sig in (signal.SIGTERM, signal.SIGHUP):
        with tempfile.TemporaryDirectory() as folder:
            run = start(folder, WRITES_THEN_LOOPS, stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            expect(run.stderr.read(8) == b"waiting\n", "the program did not start")
            run.send_signal(sig)
            out, _ = run.communicate(timeout=WAIT)
            expect(run.returncode == -sig, f"{sig.name}: exit status {run.returncode}")
            expect(out == b"a line to the standard output\n", f"{sig.name}: standard output held {out!r}")
            with open(os.path.join(folder, "written.txt"), "rb") as f:
                written = f.read()
            expect(written == b"written with puts to a file\n", f"{sig.name}: the file held {written!r}")


# Fails with 300 long globals, whose listing makes vn.err take a while to
# write after the failure's message has reached standard error.
LONG_REPORT = ('sequence row\n'
               'row = repeat(repeat(12345, 30), 200)\n'
               + ''.join(f'sequence g{i}\ng{i} = row\n' for i in range(300))
               + '? 1 / 0\n')


def report_file(folder):
    with open(os.path.join(folder, "vn.err"), "rb") as f:
        return f.read()


def an_end_signal_waits_for_the_report_file():
    with tempfile.TemporaryDirectory() as folder:
        run = start(folder, LONG_REPORT, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        run.communicate(timeout=WAIT)
        whole = report_file(folder)
    for sig in (signal.SIGTERM, signal.SIGINT):
        with tempfile.TemporaryDirectory() as folder:
            run = start(folder, LONG_REPORT, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.PIPE)
            expect(run.stderr.readline() == b"\n", f"{sig.name}: the report did not start")
            # A second interrupt ends the run at once, unless a file is being written.
            for _ in range(2 if sig == signal.SIGINT else 1):
                run.send_signal(sig)
            run.communicate(timeout=WAIT)
            expect(run.returncode in (1, -sig), f"{sig.name}: exit status {run.returncode}")
            expect(report_file(folder) == whole, f"{sig.name}: vn.err is not the whole report")
            expect(sorted(os.listdir(folder)) == ["prog.vnw", "vn.err"],
                   f"{sig.name}: the folder holds {sorted(os.listdir(folder))}")


CASES = [
    standard_output_that_cannot_be_flushed_fails_the_run,
    a_broken_pipe_with_sigpipe_ignored_ends_the_run,
    end_signals_lose_no_written_output,
    an_end_signal_waits_for_the_report_file,
]


def main():
    return run_cases(CASES)


if __name__ == "__main__":
    sys.exit(main())
