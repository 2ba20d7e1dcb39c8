"""What the DOS driver tests share: the built images, sessions of batch
steps in one DOSBox, and SHOW's listing of vectors, records and memory.

A test script calls main(); its first argument is the build's dos/ folder
(holding the drivers and tests/*.COM), kept in `build`.
"""
import sys
import unittest
from pathlib import Path

import dosbox

build = None


def files(extra=None):
    """Every built driver and DOS-side test program, and `extra`."""
    out = {p.name: p for p in sorted(build.glob("*.EXE"))}
    out.update({p.name: p for p in sorted((build / "tests").glob("*.COM"))})
    out.update(extra or {})
    return out


class Raw(str):
    """A batch line run as it is: its output goes to the screen."""


class Session:
    """Runs commands in one DOSBox; each one (but Raw lines) is a step whose
    output and exit code are kept: session[i] = (text, code) of the i-th."""

    def __init__(self, commands, machine="svga_s3", extra=None):
        batch, tags = [], []
        for command in commands:
            if isinstance(command, Raw):
                batch.append(str(command))
                continue
            tag = "S%02d" % len(tags)
            tags.append(tag)
            batch += dosbox.step(command, tag)
        self.files = dosbox.run(files(extra), batch, machine=machine)
        self.steps = [dosbox.result(self.files, tag) for tag in tags]

    def __getitem__(self, i):
        return self.steps[i]

    def __iter__(self):
        return iter(self.steps)


class Show:
    """What SHOW wrote: vectors, records and memory blocks."""

    def __init__(self, text):
        self.vectors, self.records, self.blocks, self.rows = {}, [], [], None
        for line in text.splitlines():
            f = line.split()
            if f[0] == "VEC":
                seg, off = f[2].split(":")
                self.vectors[int(f[1], 16)] = (int(seg, 16), int(off, 16))
            elif f[0] == "REC":
                self.records.append({"seg": int(f[1], 16), "name": line[9:17].rstrip(),
                                     "flags": int(f[3], 16), "next": int(f[4], 16),
                                     "prev": int(f[5], 16)})
            elif f[0] == "MCB":
                self.blocks.append(tuple(int(x, 16) for x in f[1:]))
            elif f[0] == "ROWS":
                self.rows = int(f[1], 16) + 1

    def chain(self):
        return [(r["name"], r["flags"]) for r in self.records]

    def owned(self):
        """Blocks with an owner, but SHOW's own program and environment."""
        return [b for b in self.blocks[:-2] if b[1] != 0]


def main(script):
    global build
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD_DOS_FOLDER [unittest options]" % script)
    build = Path(sys.argv.pop(1))
    unittest.main(module="__main__")
