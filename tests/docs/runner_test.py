#!/usr/bin/env python3
"""samples.py on runner_fixture.md: it passes the samples that show what
they do, fails each of the others at its own line, and skips the one whose
library file is missing.

    runner_test.py <path to vnw>
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "runner_fixture.md")


def main():
    done = subprocess.run([sys.executable, os.path.join(HERE, "samples.py"), sys.argv[1], FIXTURE, HERE],
                          capture_output=True, text=True, timeout=120)
    with open(FIXTURE, encoding="utf-8") as f:
        lines = f.read().split("\n")
    # The line of each sample's fence, by the verdict its first comment gives.
    expected = {"passes": set(), "fails": set(), "skipped": set()}
    for number, line in enumerate(lines, 1):
        verdict = re.match(r"-- (passes|fails|skipped):", line)
        if verdict:
            expected[verdict.group(1)].add(number - 1)
    reported = {int(n) for n in re.findall(r"runner_fixture\.md:(\d+): the sample", done.stdout)}
    skipped = {int(n) for n in re.findall(r"runner_fixture\.md:(\d+): skipped", done.stdout)}
    problems = []
    if reported != expected["fails"]:
        problems.append(f"failed samples at lines {sorted(reported)}, expected {sorted(expected['fails'])}")
    if skipped != expected["skipped"]:
        problems.append(f"skipped samples at lines {sorted(skipped)}, expected {sorted(expected['skipped'])}")
    summary = f"{len(expected['passes'])} samples passed, {len(expected['fails'])} failed, 1 skipped"
    if summary not in done.stdout or done.returncode != 1:
        problems.append(f"exit code {done.returncode} and the summary line missing: {summary!r}")
    for problem in problems:
        print(problem)
    if problems:
        print(done.stdout)
    print(f"{3 - len(problems)} passed, {len(problems)} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
