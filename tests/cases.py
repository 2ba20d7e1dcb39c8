"""The frame of the tests that run vnw from Python: a failed expectation is
an AssertionError, and a list of cases runs with one line each and a
summary line "N passed, N failed"."""
import subprocess


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def run_cases(cases, *args):
    """Runs each case with `args`; returns the exit code, 1 when any case failed."""
    passed = failed = 0
    for case in cases:
        try:
            case(*args)
            passed += 1
            print(f"ok   {case.__name__}")
        except (AssertionError, subprocess.SubprocessError, OSError) as e:
            failed += 1
            print(f"FAIL {case.__name__}: {e}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0
