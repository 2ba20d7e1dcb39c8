#!/usr/bin/env python3
"""The Windows zip holds what a user needs: unpacked into an empty folder,
its vnw.exe runs an example program there under Wine, with nothing else.

    package_test.py ZIP EXAMPLE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile


def main():
    package, example = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(package) as z:
        names = sorted(z.namelist())
    for needed in ("vnw.exe", "README.md"):
        if needed not in names:
            sys.stderr.write(f"{needed} missing from the zip: {names}\n")
            return 1
    with tempfile.TemporaryDirectory(prefix="vnw-zip-") as folder:
        shutil.unpack_archive(package, folder)
        shutil.copy(example, folder)
        done = subprocess.run(["wine", os.path.join(folder, "vnw.exe"), os.path.basename(example)],
                              cwd=folder, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        with open(example[:-len(".vnw")] + ".stdout", "rb") as f:
            expected = f.read().replace(b"\n", b"\r\n")
        if done.returncode != 0 or done.stdout != expected:
            sys.stderr.write(f"exit {done.returncode}\n--- got\n{done.stdout!r}\n--- expected\n{expected!r}\n"
                             f"--- stderr\n{done.stderr!r}\n")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
