"""Tavrik with real key events: DOSBox in a window on a virtual X display.

Run as: python3 tavrik_keys_test.py BUILD_DOS_FOLDER.

The keys go through DOSBox's keyboard emulation and its own BIOS keyboard
handler to Tavrik, and what was typed lands in a file through COPY CON, so
these tests hold the driver against a BIOS it was not written with.  They
are skipped (exit code 77) where Xvfb or xdotool is missing.
"""
import os
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

BUILD = None
END = ["Return"]   # DOSBox's COPY CON ends at the line end


def typed(options, keys):
    """Installs Tavrik with `options`, types `keys` into COPY CON and returns
    the bytes of the file, without the line end and Ctrl+Z."""
    out = dosbox.run_with_keys(
        {"TAVRIK.EXE": BUILD / "TAVRIK.EXE"},
        ["TAVRIK %s > NUL" % options, "ECHO x > READY.TXT", "COPY CON T.TXT > NUL"],
        keys + END)
    data = out["T.TXT"]
    return data.split(b"\r\n")[0]


def cp866(text):
    return text.encode("cp866")


class RealKeys(unittest.TestCase):
    def test_right_ctrl_and_right_alt(self):
        keys = ["q", "Control_R", "q", "w", "Shift_L+q", "1", "Shift_L+1",
                "Control_R+a",                  # Ctrl+A: typed, no switch
                "s", "Alt_R", "q", "Shift_R+a", "Alt_R", "e", "Control_R", "q"]
        self.assertEqual(typed("", keys),
                         b"q" + cp866("йцЙ1!") + b"\x01" + cp866("ы") + b"\xda\xba"
                         + cp866("у") + b"q")

    def test_caps_lock_and_option_i(self):
        keys = ["Control_R", "Caps_Lock", "q", "1", "Shift_L+q", "Caps_Lock", "1",
                "Shift_L+1"]
        self.assertEqual(typed("/I", keys), cp866("Й!й!1"))

    def test_both_shift_keys_with_option_k(self):
        keys = ["Control_R", "q", "+Shift_L", "+Shift_R", "-Shift_R", "-Shift_L", "q",
                "+Shift_L", "+Alt_L", "-Alt_L", "-Shift_L", "q"]
        self.assertEqual(typed("/K", keys), b"q" + cp866("й") + b"\xda")


def main():
    global BUILD
    if len(sys.argv) < 2:
        sys.exit("usage: tavrik_keys_test.py BUILD_DOS_FOLDER [unittest options]")
    BUILD = Path(sys.argv.pop(1))
    if not (shutil.which("Xvfb") and shutil.which("xdotool")):
        print("Xvfb or xdotool missing: skipped")
        sys.exit(77)
    unittest.main()


if __name__ == "__main__":
    main()
