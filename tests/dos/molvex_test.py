"""Molvex on a real DOS and VGA (or EGA): fonts, video requests, installation.

Run as: python3 molvex_test.py BUILD_DOS_FOLDER (the build's dos/ folder,
holding MOLVEX.EXE, TAVRIK.EXE and tests/*.COM).

The DOS-side programs: INT10 makes one video request and writes the registers
it got back (and the bytes at the returned ES:BP into a file); CHARGEN reads a
character block back from plane 2 of the adapter; VIDSTUB, installed under
Molvex, records every request that reaches the BIOS; SHOW lists vectors,
records and memory blocks; PEEK writes memory (the text screen) into a file;
DEVLOAD loads a driver as DOS does for a DEVICE= line; FAKEREC makes a record
of another program; EATMEM takes memory away.  The screen test runs DOSBox on
a virtual X display and compares the rendered text with the glyph tables.
"""
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402
from dos_programs import Raw, Session, Show, files, main  # noqa: E402
import dos_programs  # noqa: E402

GLYPH_DIR = Path(__file__).resolve().parents[2] / "dos" / "molvex" / "glyphs"
GLYPHS = {name: (GLYPH_DIR / ("font%s.bin" % name)).read_bytes()
          for name in ("8x8", "8x14", "8x14alt", "8x16", "8x16alt")}
HEIGHT = {"8x8": 8, "8x14": 14, "8x14alt": 14, "8x16": 16, "8x16alt": 16}

# What INT10 puts into the registers it does not take from its command line.
IN_BP, IN_ES = 0xB0B0, 0xE5E5
REG_NAMES = ("AX", "BX", "CX", "DX", "SI", "DI", "BP", "ES")

ALL_FONTS = 0x2A2
MESSAGES = {
    "uninstalled": "Molvex uninstalled\n",
    "not installed": "Molvex is not installed; /U failed\n",
    "already": "Molvex is already installed\n",
    "versions": "This and currently installed versions of Molvex are different\n",
    "device": "Device driver cannot be uninstalled; /U failed\n",
    "invalid": "Invalid command line\n",
    "memory": "Insufficient memory\n",
}


def registers(text):
    """INT10's line as {name: value}; DS is True when it was kept."""
    regs = {}
    for field in text.split():
        name, value = field.split("=")
        regs[name] = value == "KEPT" if name == "DS" else int(value, 16)
    return regs


def requests(text):
    """VIDSTUB's record: (AX, BX, CX, DX, BP, ES) per request."""
    return [tuple(int(x, 16) for x in line.split()) for line in text.splitlines()]


def without_es(logged):
    return [r[:5] for r in logged]


def block(data, height):
    """The glyphs of a character block read back by CHARGEN (32 bytes a glyph)."""
    return b"".join(data[i * 32:i * 32 + height] for i in range(256))


_bios = {}


def bios_tables(machine="svga_s3"):
    """The BIOS's own fonts, asked for before Molvex is there: its 8x14, 8x8
    and 8x16 tables (1130h BH=2, 3, 6), the table of alternate 9x14 glyphs
    (BH=5, first bytes), the graphics characters of vector 1Fh (BH=0), the
    character generator in mode 03h, and the registers of each answer."""
    if machine not in _bios:
        cases = [("8x14", 0x02, 3584), ("8x8", 0x03, 2048), ("8x16", 0x06, 4096),
                 ("alt14", 0x05, 16), ("alt16", 0x07, 16), ("1F", 0x00, 1024),
                 ("upper", 0x04, 1024)]
        s = Session(["INT10 1130 %02X00 0 0 %X %s.BIN" % (bh, n, name.upper())
                     for name, bh, n in cases] + ["CHARGEN 0 TEXT.BIN"], machine=machine)
        tables = {name: s.files[name.upper() + ".BIN"] for name, _, _ in cases}
        tables["regs"] = {bh: registers(s[i][0]) for i, (_, bh, _) in enumerate(cases)}
        tables["text"] = s.files["TEXT.BIN"]
        _bios[machine] = tables
    return _bios[machine]


class ImageLayout(unittest.TestCase):
    def setUp(self):
        data = (dos_programs.build / "MOLVEX.EXE").read_bytes()
        self.header = data[:32]
        self.image = data[int.from_bytes(data[8:10], "little") * 16:]

    def word(self, at):
        return int.from_bytes(self.image[at:at + 2], "little")

    def test_resident_data(self):
        image = self.image
        self.assertEqual(image[0:4], b"\xff" * 4)
        self.assertEqual(self.word(4), 0x8000)
        for at in (6, 8):  # strategy and interrupt entries: resident code
            self.assertTrue(0x50 <= self.word(at) < 0x420, hex(self.word(at)))
        self.assertEqual(image[0x0A:0x12], b"Molvex  ")
        self.assertEqual(image[0x20:0x26], bytes(6))  # no font until installed
        self.assertEqual(list(image[0x26:0x3A]),
                         [0, 0, 0, 0, 1, 1, 1, 0, 4, 4, 4, 4, 4, 1, 1, 2, 2, 3, 3, 1])
        self.assertEqual(image[0x3A], 0)

    def test_glyph_tables_follow_the_resident_code(self):
        tables = b"".join(GLYPHS[n] for n in ("8x8", "8x14", "8x14alt", "8x16", "8x16alt"))
        self.assertEqual(self.image[0x420:0x420 + len(tables)], tables)
        entry = int.from_bytes(self.header[0x14:0x16], "little")
        self.assertGreaterEqual(entry, 0x420 + len(tables))
        for text in MESSAGES.values():
            at = self.image.find(text.rstrip("\n").encode() + b"\r\n$")
            self.assertGreaterEqual(at, 0x420 + len(tables), text)


class TextModes(unittest.TestCase):
    def test_mode_set_loads_the_own_font_and_removal_brings_back_the_bios_one(self):
        cases = [  # (machine, font word, the font block 0 shows; None: the BIOS's)
            ("svga_s3", "", "8x16"), ("svga_s3", "MMM", "8x16alt"), ("svga_s3", "LLN", None),
            ("ega", "", "8x14"), ("ega", "lmn", "8x14alt"), ("ega", "LNL", None)]
        for machine, word, font in cases:
            with self.subTest(machine=machine, word=word):
                height = 16 if machine == "svga_s3" else 14
                rom = bios_tables(machine)["8x%d" % height]
                s = Session(["MOLVEX " + word, "CHARGEN 0 ON.BIN", "INT10 0003 0 0 0",
                             "CHARGEN 0 SET.BIN", "MOLVEX /U", "CHARGEN 0 OFF.BIN"],
                            machine=machine)
                self.assertEqual(s[0][1], 0, s[0][0])
                want = GLYPHS[font] if font else rom
                self.assertEqual(block(s.files["ON.BIN"], height), want)
                self.assertEqual(block(s.files["SET.BIN"], height), want)
                self.assertEqual(s[4], (MESSAGES["uninstalled"], 0))
                self.assertEqual(block(s.files["OFF.BIN"], height), rom)
                self.assertNotEqual(rom, GLYPHS["8x%d" % height])

    def test_rom_font_requests_load_the_own_font(self):
        cases = [  # (AX, BX, BIOS request (AX, BX), font, block, rows afterwards)
            (0x1101, 0x0000, (0x1100, 0x0E00), "8x14", 0, 25),
            (0x1102, 0x0000, (0x1100, 0x0800), "8x8", 0, 25),
            (0x1104, 0x0000, (0x1100, 0x1000), "8x16", 0, 25),
            (0x1111, 0x0000, (0x1110, 0x0E00), "8x14", 0, 28),
            (0x1112, 0x0000, (0x1110, 0x0800), "8x8", 0, 50),
            (0x1114, 0x0000, (0x1110, 0x1000), "8x16", 0, 25),
            (0x1101, 0x0001, (0x1100, 0x0E01), "8x14", 1, 25),
            (0x1112, 0x0002, (0x1110, 0x0802), "8x8", 2, 50),
        ]
        for ax, bx, (bios_ax, bios_bx), font, number, rows in cases:
            with self.subTest(request="%04X BX=%04X" % (ax, bx)):
                s = Session(["VIDSTUB", "MOLVEX", "VIDSTUB C",
                             "INT10 %04X %04X 1234 5678" % (ax, bx), "VIDSTUB L",
                             "CHARGEN %d F.BIN" % number, "SHOW"])
                got = registers(s[3][0])
                self.assertEqual([got[n] for n in REG_NAMES],
                                 [ax, bx, 0x1234, 0x5678, 0x5151, 0xD1D1, IN_BP, IN_ES])
                self.assertTrue(got["DS"])
                self.assertEqual(without_es(requests(s[4][0])),
                                 [(bios_ax, bios_bx, 0x0100, 0x0000, 0x0000)])
                self.assertEqual(block(s.files["F.BIN"], HEIGHT[font]), GLYPHS[font])
                self.assertEqual(Show(s[6][0]).rows, rows)


class GraphicsModes(unittest.TestCase):
    def test_mode_classes(self):
        modes = [  # (mode, graphics characters installed (font, rows) or None)
            (0x04, ("8x8", 25)), (0x05, ("8x8", 25)), (0x06, ("8x8", 25)),
            (0x0D, ("8x8", 25)), (0x0E, ("8x8", 25)), (0x13, ("8x8", 25)),
            (0x0F, ("8x14", 25)), (0x10, ("8x14", 25)),
            (0x11, ("8x16", 30)), (0x12, ("8x16", 30)), (0x92, ("8x16", 30)),
            (0x08, None), (0x09, None), (0x0A, None), (0x0B, None), (0x0C, None),
            (0x14, None), (0x54, None), (0x6A, None)]
        commands = ["VIDSTUB", "MOLVEX"]
        for mode, _ in modes:
            commands += ["VIDSTUB C", "INT10 %04X 0 0 0" % mode, "VIDSTUB L",
                         "INT10 1130 0100 0 0 1000 F%02X.BIN" % mode]
        s = Session(commands)
        for i, (mode, chars) in enumerate(modes):
            with self.subTest(mode="%02Xh" % mode):
                set_mode, logged, vector = s[2 + 4 * i + 1], s[2 + 4 * i + 2], s[2 + 4 * i + 3]
                self.assertEqual(registers(set_mode[0])["AX"], mode)
                logged = requests(logged[0])
                self.assertEqual(logged[0], (mode, 0, 0, 0, IN_BP, IN_ES))  # as made
                if chars is None:
                    self.assertEqual(logged[1:], [])
                    continue
                font, rows = chars
                height = HEIGHT[font]
                rows_spec = (0x0000, 0x001E) if rows == 30 else (0x0002, None)
                self.assertEqual(len(logged), 2)
                self.assertEqual(logged[1][:3], (0x1121, rows_spec[0], height))
                if rows_spec[1] is not None:
                    self.assertEqual(logged[1][3] & 0xFF, 30)
                self.assertEqual(logged[1][4], 0)
                answer = registers(vector[0])           # 1130h BH=1: vector 43h
                self.assertEqual(answer["CX"], height)
                self.assertEqual((answer["DX"] & 0xFF) + 1, rows)
                data = s.files["F%02X.BIN" % mode]
                self.assertEqual(data[:256 * height], GLYPHS[font])

    def test_graphics_character_requests(self):
        cases = [  # (AX, BL, DL, font, rows)
            (0x1122, 0x01, 0x00, "8x14", 14), (0x1123, 0x02, 0x00, "8x8", 25),
            (0x1124, 0x03, 0x00, "8x16", 43), (0x1124, 0x00, 0x21, "8x16", 0x21),
            (0x1123, 0x00, 0x3C, "8x8", 0x3C)]
        for ax, bl, dl, font, rows in cases:
            with self.subTest(request="%04X BL=%02X DL=%02X" % (ax, bl, dl)):
                s = Session(["VIDSTUB", "MOLVEX", "INT10 0012 0 0 0", "VIDSTUB C",
                             "INT10 %04X %04X 0 %04X" % (ax, 0x4400 | bl, 0x7700 | dl),
                             "VIDSTUB L", "INT10 1130 0100 0 0 1000 F.BIN", "SHOW"])
                got = registers(s[4][0])
                self.assertEqual([got[n] for n in ("AX", "BX", "CX", "DX", "BP", "ES")],
                                 [ax, 0x4400 | bl, 0, 0x7700 | dl, IN_BP, IN_ES])
                height = HEIGHT[font]
                self.assertEqual(without_es(requests(s[5][0])),
                                 [(0x1121, 0x4400 | bl, height, 0x7700 | dl, 0)])
                self.assertEqual(s.files["F.BIN"][:256 * height], GLYPHS[font])
                self.assertEqual(Show(s[7][0]).rows, rows)


class FontPointers(unittest.TestCase):
    def test_1130h_answers_with_the_own_tables(self):
        bios = bios_tables()
        # (BH, bytes, what ES:BP shows with all fonts, with only the 8x8 one);
        # ALTERNATE: the resident byte 3Ah, an empty table of alternate glyphs
        ALTERNATE = "alternate"
        cases = [
            (0x00, 1024, GLYPHS["8x8"][1024:], GLYPHS["8x8"][1024:]),
            (0x02, 3584, GLYPHS["8x14"], None),
            (0x03, 2048, GLYPHS["8x8"], GLYPHS["8x8"]),
            (0x04, 1024, GLYPHS["8x8"][1024:], GLYPHS["8x8"][1024:]),
            (0x05, 1, ALTERNATE, None),
            (0x06, 4096, GLYPHS["8x16"], None),
            (0x07, 1, ALTERNATE, None)]
        for word in ("", "LNN"):
            commands = ["MOLVEX " + word, "SHOW"]
            commands += ["INT10 1130 %02X00 0 0 %X P%d.BIN" % (bh, n, bh) for bh, n, _, _ in cases]
            s = Session(commands)
            resident = Show(s[1][0]).vectors[0x10][0]
            for i, (bh, n, all_fonts, only_8x8) in enumerate(cases):
                with self.subTest(word=word, bh=bh):
                    got = registers(s[2 + i][0])
                    bios_regs = bios["regs"][bh]
                    want = all_fonts if word == "" else only_8x8
                    if want is None:            # not loaded: the BIOS's answer
                        self.assertEqual((got["ES"], got["BP"]), (bios_regs["ES"], bios_regs["BP"]))
                    elif want is ALTERNATE:
                        self.assertEqual((got["ES"], got["BP"]), (resident, 0x3A))
                        self.assertEqual(s.files["P%d.BIN" % bh], b"\0")
                    else:
                        self.assertEqual(s.files["P%d.BIN" % bh], want)
                    self.assertEqual((got["CX"], got["DX"]), (bios_regs["CX"], bios_regs["DX"]))
                    self.assertEqual([got[r] for r in ("AX", "BX", "SI", "DI")],
                                     [0x1130, bh << 8, 0x5151, 0xD1D1])

    def test_requests_whose_font_is_not_loaded_reach_the_bios_as_made(self):
        made = [  # (AX, BX, CX, DX, fonts it needs: any of them)
            (0x0003, 0, 0, 0, "8x8 8x14 8x16"), (0x0012, 0, 0, 0, "8x16"),
            (0x0013, 0, 0, 0, "8x8"), (0x0010, 0, 0, 0, "8x14"),
            (0x1101, 0x0000, 0x0101, 0x0202, "8x14"), (0x1102, 0x0000, 0, 0, "8x8"),
            (0x1104, 0x0000, 0, 0, "8x16"), (0x1111, 0x0000, 0, 0, "8x14"),
            (0x1112, 0, 0, 0, "8x8"), (0x1114, 0, 0, 0, "8x16"),
            (0x1122, 0x0002, 0, 0, "8x14"), (0x1123, 0x0002, 0, 0, "8x8"),
            (0x1124, 0x0002, 0, 0, "8x16"),
            (0x1130, 0x0200, 0, 0, "8x14"), (0x1130, 0x0300, 0, 0, "8x8"),
            (0x1130, 0x0400, 0, 0, "8x8"), (0x1130, 0x0500, 0, 0, "8x14"),
            (0x1130, 0x0600, 0, 0, "8x16"), (0x1130, 0x0700, 0, 0, "8x16"),
            (0x1130, 0x0100, 0, 0, ""), (0x1130, 0x0800, 0, 0, ""),
            (0x1100, 0x0E00, 0x0100, 0, ""), (0x1120, 0, 0, 0, ""), (0x0F00, 0, 0, 0, ""),
            (0x1003, 0x0000, 0, 0, ""), (0x1132, 0x0000, 0, 0, ""), (0x11F0, 0, 0, 0, ""),
            (0x1134, 0x0400, 0, 0, ""), (0x1103, 0x0000, 0, 0, "")]
        bios = bios_tables()["regs"]
        for word, loaded in (("NNN", ""), ("NLN", "8x14"), ("LNL", "8x8 8x16")):
            commands = ["VIDSTUB", "MOLVEX " + word]
            for ax, bx, cx, dx, _ in made:
                commands += ["VIDSTUB C", "INT10 %04X %04X %04X %04X" % (ax, bx, cx, dx),
                             "VIDSTUB L", "INT10 0003 0 0 0"]
            s = Session(commands)
            for i, (ax, bx, cx, dx, needs) in enumerate(made):
                served = any(f in loaded.split() for f in needs.split())
                with self.subTest(word=word, ax="%04X" % ax, bx="%04X" % bx):
                    got = registers(s[2 + 4 * i + 1][0])
                    logged = requests(s[2 + 4 * i + 2][0])
                    as_made = (ax, bx, cx, dx, IN_BP, IN_ES)
                    if ax == 0x1130 and bx >> 8 in (2, 3, 4, 5, 6, 7):
                        # the BIOS answers first in either case; served, the
                        # pointer is Molvex's
                        self.assertEqual(logged, [as_made])
                        bios_pointer = (bios[bx >> 8]["ES"], bios[bx >> 8]["BP"])
                        if served:
                            self.assertNotEqual((got["ES"], got["BP"]), bios_pointer)
                        else:
                            self.assertEqual((got["ES"], got["BP"]), bios_pointer)
                    elif served:
                        self.assertNotEqual(logged, [as_made])
                    else:
                        self.assertEqual(logged, [as_made])


def top_block(show):
    return max(show.blocks)


class FontWords(unittest.TestCase):
    def test_font_words_choose_the_resident_fonts(self):
        bios = bios_tables()
        cases = [  # (word, fonts loaded (None: not loaded), resident paragraphs)
            ("", ("8x8", "8x14", "8x16"), ALL_FONTS),
            ("LLL", ("8x8", "8x14", "8x16"), ALL_FONTS),
            ("NNN", (None, None, None), 0x42),
            ("MMM", ("8x8", "8x14alt", "8x16alt"), ALL_FONTS),
            ("LMNX", ("8x8", "8x14alt", None), 0x42 + 0x80 + 0xE0),
            ("nlm /n", (None, "8x14", "8x16alt"), 0x42 + 0xE0 + 0x100),
            ("mnL", ("8x8", None, "8x16"), 0x42 + 0x80 + 0x100),
            ("/N MMM", ("8x8", "8x14", "8x16"), ALL_FONTS),   # not the first word
        ]
        for word, fonts, paras in cases:
            with self.subTest(word=word):
                s = Session(["MOLVEX " + word, "SHOW", "INT10 1130 0300 0 0 800 P8.BIN",
                             "INT10 1130 0200 0 0 E00 P14.BIN", "INT10 1130 0600 0 0 1000 P16.BIN",
                             "CHARGEN 0 TEXT.BIN"])
                text, code = s[0]
                self.assertEqual(code, 0, text)
                names = " ".join(n for n, f in zip(("8x8", "8x14", "8x16"), fonts) if f)
                self.assertIn("\u2551 Fonts loaded:%s\u2551\n" % (" " + names if names else ""),
                              text)
                show = Show(s[1][0])
                if "/n" in word.lower():
                    record = show.records[0]["seg"]
                    program = [b for b in show.blocks if b[0] == record - 0x10][0]
                    self.assertEqual(program[2], paras + 0x10)
                else:
                    self.assertEqual(top_block(show)[1:], (8, paras))
                for (bios_name, name), got in zip((("8x8", fonts[0]), ("8x14", fonts[1]),
                                                   ("8x16", fonts[2])),
                                                  ("P8", "P14", "P16")):
                    want = GLYPHS[name] if name else bios[bios_name]
                    self.assertEqual(s.files[got + ".BIN"], want, got)
                text_font = GLYPHS[fonts[2]] if fonts[2] else bios["8x16"]
                self.assertEqual(block(s.files["TEXT.BIN"], 16), text_font)

    def test_invalid_command_lines_leave_nothing_resident(self):
        cases = [("MOLVEX LM", "invalid"), ("MOLVEX LMX", "invalid"), ("MOLVEX L", "invalid"),
                 ("MOLVEX LM N", "invalid"), ("MOLVEX LM/N", "invalid"),
                 ("MOLVEX abc", "invalid"), ("MOLVEX 123", "invalid"),
                 ("MOLVEX /X", "invalid"), ("MOLVEX LLL /q", "invalid"),
                 ("MOLVEX /", "invalid"), ("MOLVEX XYZ /U", "invalid"),
                 ("MOLVEX /U", "not installed"), ("MOLVEX /u /X", "not installed"),
                 ("MOLVEX MMM /U", "not installed")]
        s = Session(["SHOW"] + [c for c, _ in cases] + ["SHOW", "CHARGEN 0 TEXT.BIN"])
        for (command, message), got in zip(cases, s.steps[1:]):
            self.assertEqual((command,) + got, (command, MESSAGES[message], 1))
        before, after = Show(s[0][0]), Show(s[len(cases) + 1][0])
        self.assertEqual(after.records, [])
        self.assertEqual(after.blocks, before.blocks)
        self.assertEqual(after.vectors[0x10], before.vectors[0x10])
        self.assertEqual(block(s.files["TEXT.BIN"], 16), bios_tables()["8x16"])


BOX_TOP = "\u2554" + "\u2550" * 55 + "\u2557"
BOX_BOTTOM = "\u255a" + "\u2550" * 55 + "\u255d"


def banner(fonts, how):
    """The banner lines after the maker's, as written to a file: the fonts
    line is not padded (on the screen its border is moved to column 56)."""
    line = lambda text: "\u2551" + text.ljust(55) + "\u2551"
    return [line("       Cyrillic screen driver Molvex version 2.4       "), line(""),
            "\u2551 Fonts loaded:" + "".join(" " + f for f in fonts) + "\u2551",
            line(""), line(" Molvex installed as a " + how.ljust(15) + " " * 17), BOX_BOTTOM]


class Installation(unittest.TestCase):
    def test_banner_as_written_and_on_the_screen(self):
        cases = [("", ("8x8", "8x14", "8x16"), "stealth program"),
                 ("NLN /N", ("8x14",), "TSR program"),
                 ("NNN", (), "stealth program")]
        for options, fonts, how in cases:
            with self.subTest(options=options):
                s = Session(["MOLVEX " + options, "MOLVEX /U", Raw("MOLVEX " + options),
                             "PEEK B800 0 FA0 SCREEN.BIN"])
                text, code = s[0]
                lines = text.splitlines()
                self.assertEqual(code, 0)
                self.assertEqual(lines[0], BOX_TOP)
                for maker in lines[1:4]:
                    self.assertRegex(maker, "^\u2551.{55}\u2551$")
                self.assertEqual(lines[4:], banner(fonts, how))
                # The screen: the mode set cleared it, the box starts at the top
                # and every right border is in column 56.
                screen = s.files["SCREEN.BIN"][0::2].decode("cp437")
                rows = [screen[i * 80:(i + 1) * 80] for i in range(25)]
                self.assertEqual(rows[0].rstrip(), BOX_TOP)
                fonts_line = "\u2551 Fonts loaded:" + "".join(" " + f for f in fonts)
                self.assertEqual(rows[6].rstrip(), fonts_line.ljust(56) + "\u2551")
                for row in rows[1:9]:
                    self.assertEqual(len(row.rstrip()), 57, row)
                self.assertEqual(rows[9].rstrip(), BOX_BOTTOM)

    def test_installation_and_removal_clear_the_screen(self):
        # The last mode set kept the screen memory (bit 7): setting the mode
        # again must still clear it.
        fill = b"".join(b"X" * 70 + b"\r\n" for _ in range(24))
        s = Session([Raw("INT10 0083 0 0 0 > NUL"), Raw("TYPE FILL.TXT"), Raw("MOLVEX"),
                     "PEEK B800 0 FA0 ON.BIN", Raw("INT10 0083 0 0 0 > NUL"),
                     Raw("TYPE FILL.TXT"), Raw("MOLVEX /U"), "PEEK B800 0 FA0 OFF.BIN"],
                    extra={"FILL.TXT": fill})
        for name, first_blank in (("ON.BIN", 10), ("OFF.BIN", 1)):
            screen = s.files[name][0::2].decode("cp437")
            rows = [screen[i * 80:(i + 1) * 80].rstrip() for i in range(25)]
            self.assertEqual(rows[first_blank:], [""] * (25 - first_blank), name)
        self.assertEqual(rows[0], "Molvex uninstalled")

    def test_stealth_program(self):
        s = Session(["SHOW", "MOLVEX", "SHOW", "MOLVEX", "MOLVEX LLL", "SHOW", "MOLVEX /U",
                     "SHOW", "INT10 1130 0000 0 0 400 G1F.BIN"])
        before, after, again, gone = (Show(s[i][0]) for i in (0, 2, 5, 7))
        top = top_block(after)
        self.assertNotIn(top, before.blocks)
        self.assertEqual(top[1:], (8, ALL_FONTS))
        self.assertEqual(after.vectors[0x10][0], top[0])
        self.assertEqual(after.vectors[0x66], (top[0], 0))
        self.assertEqual(after.chain(), [("Molvex", 0x01)])
        # the graphics characters of codes 128-255: the own 8x8 font, packed first
        self.assertEqual(after.vectors[0x1F], (top[0] + 0x42, 0x400))
        self.assertEqual(s[3], (MESSAGES["already"], 1))
        self.assertEqual(s[4], (MESSAGES["already"], 1))
        self.assertEqual(again.blocks, after.blocks)
        self.assertEqual(s[6], (MESSAGES["uninstalled"], 0))
        for vector in (0x10, 0x1F, 0x43):
            self.assertEqual(gone.vectors[vector], before.vectors[vector], hex(vector))
        self.assertEqual(gone.records, [])
        self.assertEqual(gone.owned(), before.owned())
        self.assertEqual(s.files["G1F.BIN"], bios_tables()["1F"])

    def test_tsr_program(self):
        s = Session(["SHOW", "MOLVEX MNM /N", "SHOW", "CHARGEN 0 ON.BIN", "MOLVEX /U", "SHOW",
                     "CHARGEN 0 OFF.BIN"])
        before, after, gone = Show(s[0][0]), Show(s[2][0]), Show(s[5][0])
        self.assertEqual(s[1][1], 0)
        new = [b for b in after.owned() if b not in before.owned()]
        program = [b for b in new if b[1] == b[0]]
        self.assertEqual(len(program), 1)
        self.assertEqual(program[0][2], 0x10 + 0x42 + 0x80 + 0x100)
        record = program[0][0] + 0x10
        self.assertEqual(after.chain(), [("Molvex", 0xC1)])
        self.assertEqual(after.records[0]["seg"], record)
        self.assertEqual(after.vectors[0x10][0], record)
        self.assertEqual(block(s.files["ON.BIN"], 16), GLYPHS["8x16alt"])
        self.assertEqual(s[4], (MESSAGES["uninstalled"], 0))
        self.assertEqual(gone.vectors[0x10], before.vectors[0x10])
        self.assertEqual(gone.vectors[0x1F], before.vectors[0x1F])
        self.assertEqual(gone.owned(), before.owned())
        self.assertEqual(block(s.files["OFF.BIN"], 16), bios_tables()["8x16"])

    def test_device_driver(self):
        cases = [  # (word, fonts as they must show, resident paragraphs)
            ("", ("8x8", "8x14", "8x16"), ALL_FONTS),
            ("MMM", ("8x8", "8x14alt", "8x16alt"), ALL_FONTS),
            ("NML", (None, "8x14alt", "8x16"), 0x42 + 0xE0 + 0x100),
            ("lnn", ("8x8", None, None), 0x42 + 0x80)]
        bios = bios_tables()
        for word, fonts, paras in cases:
            with self.subTest(word=word):
                s = Session(["DEVLOAD C:\\MOLVEX.EXE " + word, "SHOW", "MOLVEX /U", "MOLVEX",
                             "CHARGEN 0 TEXT.BIN", "INT10 1130 0200 0 0 E00 P14.BIN",
                             "INT10 1130 0300 0 0 800 P8.BIN", "INT10 0012 0 0 0",
                             "INT10 1130 0100 0 0 1000 G43.BIN"])
                lines = s[0][0].splitlines()
                self.assertEqual(lines[-1], "STATUS 0100 BREAK %04X:0000" % (paras + 2))
                names = tuple(n for n, f in zip(("8x8", "8x14", "8x16"), fonts) if f)
                self.assertEqual(lines[4:-1], banner(names, "device driver"))
                after = Show(s[1][0])
                self.assertEqual(after.chain(), [("Molvex", 0x41)])
                device = after.records[0]["seg"] - paras     # records after the fonts
                self.assertEqual(after.vectors[0x10][0], device)
                self.assertEqual(s[2], (MESSAGES["device"], 1))
                self.assertEqual(s[3], (MESSAGES["already"], 1))
                want16 = GLYPHS[fonts[2]] if fonts[2] else bios["8x16"]
                self.assertEqual(block(s.files["TEXT.BIN"], 16), want16)
                self.assertEqual(s.files["P14.BIN"],
                                 GLYPHS[fonts[1]] if fonts[1] else bios["8x14"])
                self.assertEqual(s.files["P8.BIN"],
                                 GLYPHS[fonts[0]] if fonts[0] else bios["8x8"])
                self.assertEqual(s.files["G43.BIN"], want16)

    def test_device_driver_command_lines(self):
        cases = [("C:\\MOLVEX.EXE", "STATUS 0100 BREAK 02A4:0000"),
                 ("C:\\MOLVEX.EXE   NNN", "STATUS 0100 BREAK 0044:0000"),
                 ("C:\\MOLVEX.EXE LM", "STATUS 0100 BREAK 0000:0000"),
                 ("C:\\MOLVEX.EXE /U", "STATUS 0100 BREAK 0000:0000")]
        for line, last in cases:
            with self.subTest(line=line):
                s = Session(["DEVLOAD " + line, "SHOW"])
                text, code = s[0]
                self.assertEqual(text.splitlines()[-1], last)
                if last.endswith("0000:0000"):
                    self.assertEqual(code, 1)
                    self.assertIn(text.splitlines()[0] + "\n",
                                  (MESSAGES["invalid"], MESSAGES["not installed"]))
                    self.assertEqual(Show(s[1][0]).records, [])

    def test_another_version_installed(self):
        s = Session(["FAKEREC Molvex 02", "MOLVEX", "MOLVEX /U", "SHOW"])
        self.assertEqual(s[1], (MESSAGES["versions"], 1))
        self.assertEqual(s[2], (MESSAGES["versions"], 1))
        self.assertEqual(Show(s[3][0]).chain(), [("Molvex", 0x02)])

    def test_removal_refused_while_a_later_program_holds_the_video_interrupt(self):
        s = Session(["MOLVEX", "VIDSTUB", "SHOW", "MOLVEX /U", "SHOW"])
        self.assertEqual(s[3], ("A program loaded later has hooked the same interrupt; "
                                "/U failed\n", 1))
        self.assertEqual(Show(s[4][0]).blocks, Show(s[2][0]).blocks)
        self.assertEqual(Show(s[4][0]).chain(), [("Molvex", 0x01)])

    def test_insufficient_memory_leaves_nothing_taken(self):
        # 0x600 free paragraphs: enough to load Molvex, too few left after it has
        # shrunk to its image for the block of all three fonts, enough for none
        s = Session(["EATMEM 600", "SHOW", "MOLVEX", "SHOW", "MOLVEX NNN", "MOLVEX /U"])
        self.assertEqual(s[2], (MESSAGES["memory"], 1))
        self.assertEqual(Show(s[3][0]).blocks, Show(s[1][0]).blocks)
        self.assertEqual(Show(s[3][0]).records, [])
        self.assertEqual(s[4][1], 0, s[4][0])
        self.assertEqual(s[5], (MESSAGES["uninstalled"], 0))

    def test_together_with_tavrik(self):
        for first, second in (("TAVRIK", "MOLVEX"), ("MOLVEX", "TAVRIK")):
            for removed_first in (first, second):
                removed_last = second if removed_first == first else first
                with self.subTest(installed=(first, second), removed_first=removed_first):
                    s = Session(["SHOW", first, second, "SHOW", removed_first + " /U", "SHOW",
                                 removed_last + " /U", "SHOW", "CHARGEN 0 TEXT.BIN"])
                    before, both, one, none = (Show(s[i][0]) for i in (0, 3, 5, 7))
                    names = {"TAVRIK": "Tavrik", "MOLVEX": "Molvex"}
                    self.assertEqual(both.chain(), [(names[first], 1), (names[second], 1)])
                    self.assertEqual(both.records[1]["prev"], both.records[0]["seg"])
                    self.assertEqual(both.records[0]["next"], both.records[1]["seg"])
                    self.assertEqual(s[4][1], 0, s[4][0])
                    self.assertEqual(one.chain(), [(names[removed_last], 1)])
                    self.assertEqual(one.records[0]["prev"], 0)
                    self.assertEqual(one.records[0]["next"], 0)
                    self.assertEqual(one.vectors[0x66], (one.records[0]["seg"], 0))
                    self.assertEqual(s[6][1], 0, s[6][0])
                    self.assertEqual(none.records, [])
                    for vector in (0x09, 0x10, 0x1F):
                        self.assertEqual(none.vectors[vector], before.vectors[vector])
                    self.assertEqual(none.owned(), before.owned())
                    self.assertEqual(block(s.files["TEXT.BIN"], 16), bios_tables()["8x16"])


def gray_pixels(png):
    """(width, height, bytes) of a screenshot in 8-bit grey."""
    done = subprocess.run(["convert", "png:-", "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                          input=png, capture_output=True, check=True)
    data = done.stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height]


def screen_cells(png, text_rows, columns=80, cell_height=16):
    """For each screen cell of the first rows: its 8 x cell_height pixels as
    glyph rows (bit 7 leftmost, a lit pixel = 1)."""
    width, height, pixels = gray_pixels(png)
    assert width == columns * 8, (width, height)
    cells = []
    for row in range(text_rows):
        for column in range(columns):
            glyph = bytearray()
            for y in range(cell_height):
                at = (row * cell_height + y) * width + column * 8
                bits = 0
                for x in range(8):
                    bits = bits << 1 | (pixels[at + x] > 0x40)
                glyph.append(bits)
            cells.append(bytes(glyph))
    return cells


@unittest.skipUnless(all(shutil.which(t) for t in ("Xvfb", "import", "convert")),
                     "needs Xvfb and ImageMagick")
class Screen(unittest.TestCase):
    def test_typed_cyrillic_text_shows_the_own_glyphs(self):
        lines = ["Съешь же ещё этих мягких французских булок, да выпей чаю.".encode("cp866"),
                 bytes(range(0x20, 0x60)), bytes(range(0x60, 0x7F)), bytes(range(0x80, 0xC0)),
                 bytes(range(0xC0, 0x100))]
        text = b"\r\n".join(lines) + b"\r\n"
        rows = [line.ljust(80) for line in lines]
        bios = bios_tables()["8x16"]
        keys = [dosbox.Screenshot("ON.PNG"), "space", dosbox.WaitFile("SHOT2.TXT"),
                dosbox.Screenshot("OFF.PNG"), "space"]
        out = dosbox.run_with_keys(
            files({"RU.TXT": text}),
            ["MOLVEX > NUL", "CLS", "TYPE RU.TXT", "ECHO x > SHOT1.TXT", "PAUSE > NUL",
             "MOLVEX /U > NUL", "CLS", "TYPE RU.TXT", "ECHO x > SHOT2.TXT", "PAUSE > NUL"],
            keys, wait_file="SHOT1.TXT")
        for shot, font in (("ON.PNG", GLYPHS["8x16"]), ("OFF.PNG", bios)):
            cells = screen_cells(out[shot], len(rows))
            wrong = []
            for i, cell in enumerate(cells):
                code = rows[i // 80][i % 80]
                if cell != font[code * 16:code * 16 + 16]:
                    wrong.append("row %d column %d: %02X" % (i // 80, i % 80, code))
            with self.subTest(shot=shot):
                self.assertEqual(wrong, [])
        self.assertNotEqual(GLYPHS["8x16"][0x80 * 16:0xB0 * 16], bios[0x80 * 16:0xB0 * 16])


if __name__ == "__main__":
    main("molvex_test.py")
