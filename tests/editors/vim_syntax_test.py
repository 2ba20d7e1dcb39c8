#!/usr/bin/env python3
"""The Vim syntax file on a sample: vim -es loads editors/vim, opens
tests/editors/sample.vnw (the file type comes from the ftdetect rule) and
writes the syntax group under each word that expected.json names. The same
sample saved in code page 866 and opened with ++enc=cp866 must give the same
groups: the syntax file's UTF-8 words serve both kinds of source.

    vim_syntax_test.py <source folder>

Exit code 1 when a word has another group, 77 (skipped) without vim.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1])
HERE = os.path.join(ROOT, "tests", "editors")


def main():
    vim = shutil.which("vim")
    if not vim:
        print("vim is not installed")
        return 77
    with open(os.path.join(HERE, "expected.json"), encoding="utf-8") as f:
        cases = json.load(f)["cases"]
    with open(os.path.join(HERE, "sample.vnw"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    positions = []
    for line, text, _, _ in cases:
        at = lines[line - 1].find(text)
        assert at >= 0, f"{text!r} is not on line {line}"
        positions.append((line, len(lines[line - 1][:at].encode("utf-8")) + 1))  # Vim counts bytes
    with tempfile.TemporaryDirectory(prefix="vorlan-vim-") as work:
        cp866 = os.path.join(work, "sample.vnw")
        with open(cp866, "w", encoding="cp866") as f:
            f.write("\n".join(lines))
        runs = {"utf-8": groups(vim, work, f"{HERE}/sample.vnw", positions),
                "cp866": groups(vim, work, f"++enc=cp866 {cp866}", positions)}
    failed = 0
    for encoding, got in runs.items():
        if got[:1] != ["vorlan"]:
            print(f"{encoding}: sample.vnw has the file type {got[:1]!r}, not vorlan")
            failed += 1
        for (line, text, group, _), actual in zip(cases, got[1:]):
            if actual != group:
                print(f"{encoding}: line {line}, {text!r}: group {actual!r}, expected {group!r}")
                failed += 1
    total = 2 * (len(cases) + 1)
    print(f"{total - failed} passed, {failed} failed")
    return 1 if failed else 0


def groups(vim, work, edit, positions):
    """The file type and the syntax group at each (line, byte column)."""
    out = os.path.join(work, "groups.txt")
    script = os.path.join(work, "check.vim")
    with open(script, "w", encoding="utf-8") as f:
        f.write("set encoding=utf-8\n")
        f.write(f"set runtimepath^={ROOT}/editors/vim\n")
        f.write("filetype on\nsyntax on\n")
        f.write(f"edit {edit}\n")
        f.write("let g:groups = [&filetype]\n")
        for line, column in positions:
            f.write(f"call add(g:groups, synIDattr(synID({line}, {column}, 1), 'name'))\n")
        f.write(f"call writefile(g:groups, '{out}')\nqall!\n")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run([vim, "-N", "-u", "NONE", "-i", "NONE", "-es", "-S", script], timeout=60,
                   stdin=subprocess.DEVNULL, capture_output=True)
    if not os.path.exists(out):
        return ["vim wrote no result"]
    with open(out, encoding="utf-8") as f:
        return f.read().split("\n")


if __name__ == "__main__":
    sys.exit(main())
