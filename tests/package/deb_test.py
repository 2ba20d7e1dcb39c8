#!/usr/bin/env python3
"""The Debian package: CPack makes it from the build, dpkg-deb unpacks it
into an empty root, and the vnw found there runs the example program and
finds its standard library beside itself.

    deb_test.py <build folder> <source folder>

Ends with the line "N passed, N failed"; the exit code is 1 when any case
failed, 77 (skipped) when dpkg-deb or dpkg-shlibdeps is not installed.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import expect, run_cases  # noqa: E402

BUILD, SOURCE = (os.path.abspath(a) for a in sys.argv[1:3])
WAIT = 120  # seconds for the package to be made


def make_and_unpack(work):
    """Makes the package in `work` and unpacks it into work/root; returns the root."""
    made = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                           "-B", os.path.join(work, "out")], capture_output=True, text=True, timeout=WAIT)
    expect(made.returncode == 0, f"cpack failed:\n{made.stdout}{made.stderr}")
    debs = glob.glob(os.path.join(work, "out", "*.deb"))
    expect(len(debs) == 1, f"cpack made {debs}")
    fields = subprocess.run(["dpkg-deb", "-f", debs[0], "Package", "Depends"], capture_output=True, text=True,
                            check=True).stdout
    expect(fields.startswith("Package: vorlan\n"), f"the package's fields:\n{fields}")
    expect("libffi" in fields and "libjemalloc" in fields, f"the package's dependencies:\n{fields}")
    root = os.path.join(work, "root")
    os.mkdir(root)
    subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True)
    return root


def environment():
    """The environment without the variables that point vnw at other folders."""
    return {k: v for k, v in os.environ.items() if k not in ("VLDIR", "VLINC")} | {"LC_ALL": "C"}


def the_package_holds_vnw_stripped_the_library_and_the_docs(root, work):
    usr = os.path.join(root, "usr")
    vnw = os.path.join(usr, "bin", "vnw")
    expect(os.access(vnw, os.X_OK), "no usr/bin/vnw")
    sections = subprocess.run(["readelf", "-S", "-W", vnw], capture_output=True, text=True, check=True).stdout
    expect(".symtab" not in sections and ".debug_info" not in sections, "usr/bin/vnw is not stripped")
    expect(os.path.isdir(os.path.join(usr, "share", "vorlan", "include")), "no usr/share/vorlan/include")
    for name in sorted(os.listdir(os.path.join(SOURCE, "include"))) if os.path.isdir(
            os.path.join(SOURCE, "include")) else []:
        expect(os.path.exists(os.path.join(usr, "share", "vorlan", "include", name)), f"include/{name} is missing")
    expect(os.path.isfile(os.path.join(usr, "share", "doc", "vorlan", "README.md")), "no README.md")
    if os.path.exists(os.path.join(SOURCE, "docs", "vnw.1")):
        expect(os.path.isfile(os.path.join(usr, "share", "man", "man1", "vnw.1")), "no man page")


def the_example_runs_from_the_unpacked_root(root, work):
    vnw = os.path.join(root, "usr", "bin", "vnw")
    example = os.path.join(root, "usr", "share", "doc", "vorlan", "examples", "primes.vnw")
    with open(os.path.join(SOURCE, "examples", "primes.stdout"), "rb") as f:
        expected = f.read()
    done = subprocess.run([vnw, example], cwd=work, env=environment(), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=WAIT)
    expect((done.returncode, done.stderr) == (0, b""), f"exit status {done.returncode}, {done.stderr!r}")
    expect(done.stdout == expected, f"standard output held {done.stdout!r}")


def the_standard_library_is_found_beside_vnw(root, work):
    # A file put into the unpacked include folder is found by a program in
    # another folder, with neither VLDIR nor VLINC set.
    include = os.path.join(root, "usr", "share", "vorlan", "include")
    with open(os.path.join(include, "deb_probe.vn"), "w") as f:
        f.write('global procedure probe()\n    puts(1, "found beside vnw\\n")\nend procedure\n')
    program = os.path.join(work, "main.vnw")
    with open(program, "w") as f:
        f.write("include deb_probe.vn\nprobe()\n")
    done = subprocess.run([os.path.join(root, "usr", "bin", "vnw"), program], cwd=work, env=environment(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
    expect((done.returncode, done.stdout, done.stderr) == (0, b"found beside vnw\n", b""),
           f"exit status {done.returncode}, {done.stdout!r}, {done.stderr!r}")


def main():
    if not shutil.which("dpkg-deb") or not shutil.which("dpkg-shlibdeps"):
        print("skipped: dpkg-deb or dpkg-shlibdeps is not installed")
        return 77
    with tempfile.TemporaryDirectory() as work:
        try:
            root = make_and_unpack(work)
        except (AssertionError, subprocess.SubprocessError, OSError) as e:
            print(f"FAIL the package: {e}")
            return 1
        return run_cases([the_package_holds_vnw_stripped_the_library_and_the_docs,
                          the_example_runs_from_the_unpacked_root,
                          the_standard_library_is_found_beside_vnw], root, work)


if __name__ == "__main__":
    sys.exit(main())
