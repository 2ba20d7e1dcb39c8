#!/usr/bin/env python3
"""Checks the DOSBox harness (dosbox.py) on plain DOS with two tiny programs.

CODE.COM prints "tail=<its command tail>" and exits with the number in it.
KEYLOG.COM records every byte the keyboard controller delivers until Esc is
released, then prints them in hex; it writes HOOKED.TXT once it listens.
Both are assembled with nasm into a temporary folder.

Exits 77 (skipped) when one of the programs the harness needs is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

NEEDED = ["nasm", "dosbox", "stdbuf", "Xvfb", "xdotool", "import", "identify"]

CODE_ASM = r"""
org 100h
        mov     dx, tail
        mov     ah, 9
        int     21h
        mov     si, 81h
        xor     bx, bx
.next:  lodsb
        cmp     al, 13
        je      .end
        mov     dl, al
        mov     ah, 2
        int     21h
        sub     al, '0'
        cmp     al, 9
        ja      .next
        imul    bx, bx, 10
        xor     ah, ah
        add     bx, ax
        jmp     .next
.end:   mov     al, bl
        mov     ah, 4Ch
        int     21h
tail    db      'tail=$'
"""

KEYLOG_ASM = r"""
org 100h
        mov     ax, 3509h
        int     21h
        mov     [old], bx
        mov     [old+2], es
        mov     dx, irq
        mov     ax, 2509h
        int     21h
        mov     dx, hooked
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
poll:   mov     ah, 1                   ; keep the BIOS buffer empty
        int     16h
        jz      .idle
        xor     ah, ah
        int     16h
        jmp     poll
.idle:  mov     bx, [count]
        test    bx, bx
        jz      poll
        cmp     byte [buf+bx-1], 81h    ; Esc released
        jne     poll
        push    ds
        lds     dx, [old]
        mov     ax, 2509h
        int     21h
        pop     ds
        mov     si, buf
        mov     cx, [count]
.out:   lodsb
        mov     ah, al
        shr     al, 4
        call    hex
        mov     al, ah
        and     al, 0Fh
        call    hex
        mov     dl, ' '
        mov     ah, 2
        int     21h
        loop    .out
        mov     ax, 4C00h
        int     21h
hex:    push    ax
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 7
.put:   mov     dl, al
        mov     ah, 2
        int     21h
        pop     ax
        ret
irq:    push    ax
        push    bx
        in      al, 60h
        mov     bx, [cs:count]
        cmp     bx, 1000
        jae     .full
        mov     [cs:buf+bx], al
        inc     word [cs:count]
.full:  pop     bx
        pop     ax
        jmp     far [cs:old]
hooked  db      'HOOKED.TXT', 0
old     dd      0
count   dw      0
buf:
"""


def assemble(folder, name, source):
    asm = Path(folder, name + ".asm")
    asm.write_text(source)
    out = Path(folder, name + ".COM")
    subprocess.run(["nasm", "-f", "bin", "-o", str(out), str(asm)], check=True)
    return out


def child_pids():
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) == os.getpid():
                pids.append(int(entry))
    return pids


class Programs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="dosbox-test-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        cls.code_com = assemble(cls.tmp, "CODE", CODE_ASM)
        cls.keylog_com = assemble(cls.tmp, "KEYLOG", KEYLOG_ASM)


class HeadlessTest(Programs):
    def test_steps_give_output_and_exit_codes(self):
        codes = [0, 1, 2, 7, 9, 10, 128, 255]
        batch = []
        for code in codes:
            batch += dosbox.step("CODE %d" % code, "E%d" % code)
        batch += ["MD SUB", "ECHO made > sub\\lower.txt", "TYPE DATA.TXT > COPY.TXT"]
        out = dosbox.run({"CODE.COM": self.code_com, "DATA.TXT": b"abc\r\n"}, batch)
        for code in codes:
            self.assertEqual(dosbox.result(out, "E%d" % code), ("tail= %d" % code, code))
        self.assertEqual(out["SUB/LOWER.TXT"], b"made\r\n")
        self.assertEqual(out["COPY.TXT"], b"abc\r\n")
        self.assertEqual(out["CODE.COM"], self.code_com.read_bytes())

    def test_runs_that_go_wrong_raise(self):
        with self.assertRaisesRegex(dosbox.DosboxError, "before the end of RUN.BAT"):
            dosbox.run({}, ["ECHO a > A.TXT", "GOTO nowhere", "ECHO b > B.TXT"])
        # The code of a missing program would be the one before it.
        out = dosbox.run({"CODE.COM": self.code_com},
                         dosbox.step("CODE 3", "A") + dosbox.step("MISSING 0", "B"))
        self.assertEqual(dosbox.result(out, "A")[1], 3)
        with self.assertRaisesRegex(dosbox.DosboxError, "MISSING"):
            dosbox.result(out, "B")
        with self.assertRaisesRegex(dosbox.DosboxError, "did not run"):
            dosbox.result(out, "C")

    def test_a_run_that_hangs_times_out_and_leaves_nothing_behind(self):
        tempfile.tempdir, saved = tempfile.mkdtemp(dir=self.tmp), tempfile.tempdir
        try:
            with self.assertRaises(dosbox.DosboxError) as caught:
                dosbox.run({}, ["PAUSE"], timeout=2)
            self.assertIn("timed out", str(caught.exception))
            self.assertIn("RUN.BAT", caught.exception.files)
            self.assertEqual(os.listdir(tempfile.tempdir), [])
        finally:
            tempfile.tempdir = saved
        self.assertEqual(child_pids(), [])


class KeysTest(Programs):
    def test_keys_reach_dos_as_typed(self):
        out = dosbox.run_with_keys(
            {"KEYLOG.COM": self.keylog_com},
            ["KEYLOG > K.OUT",
             "ECHO x > TYPING.TXT", "COPY CON T.TXT",
             "CLS", "ECHO shown", "ECHO x > SHOT.TXT", "PAUSE > NUL"],
            ["Control_R", "Alt_R", "+Control_L", "-Control_L", "Shift_L+a", "KP_End", "Escape",
             dosbox.WaitFile("TYPING.TXT"),
             "a", "space", "Shift_L+b", "+Shift_R", "c", "-Shift_R",
             "Caps_Lock", "d", "Shift_L+e", "Caps_Lock", "f", "Return",
             dosbox.WaitFile("SHOT.TXT"), dosbox.Screenshot("SHOT.PNG"), "space"],
            wait_file="HOOKED.TXT", conf={"dosbox": {"machine": "ega"}})
        # Right Ctrl and Right Alt come alone, with their E0 prefix.
        self.assertEqual(out["K.OUT"].decode().split(),
                         "E0 1D E0 9D E0 38 E0 B8 1D 9D 2A 1E 9E AA 4F CF 01 81".split())
        # DOSBox's COPY CON copies one line: Return ends it, no Ctrl+Z needed.
        self.assertEqual(out["T.TXT"], b"a BCDef\r\n")
        # The window is the EGA text screen at 1:1, with the text on it.
        size = subprocess.run(["identify", "-format", "%w %h %k", "png:-"], input=out["SHOT.PNG"],
                              capture_output=True, check=True).stdout.split()
        self.assertEqual(size[:2], [b"640", b"350"])
        self.assertGreater(int(size[2]), 1)

    def test_key_names_that_are_not_one_key_are_refused(self):
        for bad in ["A", "KP_1", "nosuchkey", "Shift_L+"]:
            with self.assertRaises(ValueError, msg=bad):
                dosbox.run_with_keys({}, [], [bad], wait_file=None, timeout=20)


if __name__ == "__main__":
    missing = [p for p in NEEDED if shutil.which(p) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        sys.exit(77)
    unittest.main()
