#!/usr/bin/env python3
"""Times the benchmark programs in bench/programs with vnw, and their peers.

    bench/run_programs.py path/to/vnw

Each <name>.vnw runs three times and the best wall-clock time is shown; when
programs/peers/<name>.lua or <name>.py exists and lua5.4 or python3 is
installed, the peer is timed the same way and must print the same output.
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "programs")


def best_time(command):
    best, output = None, None
    for _ in range(3):
        start = time.perf_counter()
        done = subprocess.run(command, cwd=HERE, capture_output=True, stdin=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"{' '.join(command)} failed with exit code {done.returncode}")
        best = elapsed if best is None else min(best, elapsed)
        output = done.stdout
    return best, output


def main():
    vnw = os.path.abspath(sys.argv[1])
    peers = [(ext, tool) for ext, tool in ((".lua", "lua5.4"), (".py", "python3")) if shutil.which(tool)]
    print(f"{'program':<10} {'vnw':>8}" + "".join(f" {tool:>8}" for _, tool in peers))
    for name in sorted(f[:-4] for f in os.listdir(HERE) if f.endswith(".vnw")):
        seconds, expected = best_time([vnw, name + ".vnw"])
        row = f"{name:<10} {seconds:8.3f}"
        for ext, tool in peers:
            peer = os.path.join("peers", name + ext)
            if not os.path.exists(os.path.join(HERE, peer)):
                row += f" {'-':>8}"
                continue
            peer_seconds, output = best_time([tool, peer])
            if output.split() != expected.split():
                sys.exit(f"{peer} printed {output!r}, vnw printed {expected!r}")
            row += f" {peer_seconds:8.3f}"
        print(row)


if __name__ == "__main__":
    main()
