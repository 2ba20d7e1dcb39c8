#!/usr/bin/env python3
"""Runs every code sample of a Markdown document and compares what it shows.

A sample is a fenced block whose info string starts with `vorlan`. The blocks
right after it say how it runs and what it shows:

  ```vorlan                 the program, saved as sample.vnw and run
  ```vorlan name=f.vnw      ... saved and run under that name
  ```vorlan file=lib.vn     not run: a file the next sample finds beside it
  ```vorlan args=a b        ... run with those words after the file name
  ```vorlan needs=map.vn    ... run only when the library folder holds that
                            file (a sample of a library file yet to come is
                            counted as skipped)
  ```stdin                  bytes typed at the program
  ```output                 what the screen shows: standard output, then
                            standard error (the console's messages)
  ```output exit=1          ... and the exit code, when it is not 0
  ```file name=vn.err      the text of a file the run leaves (vn.err,
                            vn.pro, ctrace.out), which then must exist

Lines are compared without their trailing blanks and carriage returns, as a
document cannot show them. A sample with no output block must run silently
with exit code 0, and a run that ends with 0 must leave no vn.err. Each
sample runs in a fresh folder, with VLINC naming the library folder (the
third argument: the source tree's include/); `language.er` there says `r` when the
document is the Russian one (its name ends in .ru.md). Sources and shown
text are UTF-8 in the document; vnw reads UTF-8 sources as they are, and
its code page 866 output is read back as such when it is not UTF-8.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```([^\n`]*)\n(.*?)^```[ \t]*$", re.S | re.M)


def blocks(text):
    """(info words, body, line number) of every fenced block."""
    for m in FENCE.finditer(text):
        info = shlex.split(m.group(1).strip()) or [""]
        yield info[0], dict(w.split("=", 1) for w in info[1:] if "=" in w), m.group(2), \
            text.count("\n", 0, m.start()) + 1


def samples(text):
    """Samples with the files before them and the blocks after them."""
    files, current = {}, None
    for kind, options, body, line in blocks(text):
        if kind == "vorlan" and "file" in options:
            files[options["file"]] = body
            continue
        if kind == "vorlan":
            if current:
                yield current
            current = {"line": line, "source": body, "options": options, "files": files}
            files = {}
        elif current and kind in ("stdin", "output"):
            current[kind] = body
            if kind == "output":
                current["exit"] = int(options.get("exit", "0"))
        elif current and kind == "file":
            current.setdefault("left", {})[options["name"]] = body
        elif current:
            yield current
            current = None
    if current:
        yield current


def shown(data):
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp866")
    return trimmed(text)


def trimmed(text):
    return "\n".join(line.rstrip(" \t\r") for line in text.split("\n"))


def run(vnw, sample, russian, library):
    with tempfile.TemporaryDirectory(prefix="vnw-sample-") as work:
        for name, body in sample["files"].items():
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(body)
        name = sample["options"].get("name", "sample.vnw")
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(sample["source"])
        if russian:
            with open(os.path.join(work, "language.er"), "w") as f:
                f.write("r\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "VL"))}
        env["LANG"] = "C.UTF-8"
        env["VLINC"] = library
        args = shlex.split(sample["options"].get("args", ""))
        try:
            done = subprocess.run([vnw, name] + args, cwd=work, env=env, capture_output=True, timeout=30,
                                  start_new_session=True, input=sample.get("stdin", "").encode("utf-8"))
        except subprocess.TimeoutExpired:
            return ["did not finish within 30 seconds"]
        problems = []
        got = shown(done.stdout) + shown(done.stderr)
        if got != trimmed(sample.get("output", "")):
            problems.append(f"shows\n{got}\ninstead of\n{sample.get('output', '')}")
        if done.returncode != sample.get("exit", 0):
            problems.append(f"exit code {done.returncode} instead of {sample.get('exit', 0)}")
        for name, body in sample.get("left", {}).items():
            path = os.path.join(work, name)
            got = shown(open(path, "rb").read()) if os.path.exists(path) else None
            if got != trimmed(body):
                problems.append(f"left {name} as\n{got}\ninstead of\n{body}")
        if done.returncode == 0 and os.path.exists(os.path.join(work, "vn.err")):
            problems.append("left a vn.err")
        return problems


def main():
    vnw, document = os.path.abspath(sys.argv[1]), sys.argv[2]
    library = os.path.abspath(sys.argv[3])
    with open(document, encoding="utf-8") as f:
        text = f.read()
    failed, count, skipped = 0, 0, 0
    for sample in samples(text):
        needs = sample["options"].get("needs")
        if needs and not os.path.isfile(os.path.join(library, needs)):
            skipped += 1
            print(f"{document}:{sample['line']}: skipped: no {needs} in {library}")
            continue
        count += 1
        problems = run(vnw, sample, document.endswith(".ru.md"), library)
        failed += bool(problems)
        for problem in problems:
            print(f"{document}:{sample['line']}: the sample {problem}\n")
    if count == 0:
        print(f"{document}: no samples found")
        return 1
    print(f"{count - failed} samples passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
