#!/usr/bin/env python3
"""Byte-level checks of the built Tavrik keyboard driver (TAVRIK.EXE).

Reads the DOS MZ file, takes its load image and checks what DOS, the
resident handler and other programs rely on: the character-device header and
option bytes of the driver's resident data, the eight translation tables
byte for byte, the size of the resident part, the program's entry point,
the relocation count and the messages written with the DOS string output.

    tavrik_layout_test.py <path to TAVRIK.EXE> [unittest options]
"""
import struct
import sys
import unittest

RESIDENT_SIZE = 0x370        # bytes that stay in memory (55 paragraphs)
TABLES_AT = 0x34             # first translation table
TABLE_SIZE = 52              # scan codes 0x02 to 0x35
FIRST_SCAN = 0x02
RESIDENT_CODE_AT = TABLES_AT + 8 * TABLE_SIZE   # the code follows T7

# The 52 keys of a table in scan-code order, 0x02 to 0x35. None marks the
# keys that are never translated (Backspace, Tab, Enter, Ctrl, Left Shift).
DIGIT_ROW = list("1234567890-=")              # 0x02-0x0D
TOP_ROW = list("QWERTYUIOP[]")                # 0x10-0x1B
HOME_ROW = list("ASDFGHJKL;'`")               # 0x1E-0x29
BOTTOM_ROW = list("ZXCVBNM,./")               # 0x2C-0x35
KEYS = (DIGIT_ROW + [None, None]              # 0x0E Backspace, 0x0F Tab
        + TOP_ROW + [None, None]              # 0x1C Enter, 0x1D Ctrl
        + HOME_ROW + [None, "\\"]             # 0x2A Left Shift, 0x2B backslash
        + BOTTOM_ROW)
assert len(KEYS) == TABLE_SIZE
KEY_NAMES = {0x0E: "Backspace", 0x0F: "Tab", 0x1C: "Enter", 0x1D: "Ctrl",
             0x2A: "Left Shift"}


def table(digits, top, home, backslash, bottom):
    """Maps each key label to its byte; the rows are given as 12, 12, 12,
    1 and 10 bytes in the order of the keys on the keyboard."""
    rows = (digits, top, home, backslash, bottom)
    labels = (DIGIT_ROW, TOP_ROW, HOME_ROW, ["\\"], BOTTOM_ROW)
    keys = {}
    for row, names in zip(rows, labels):
        assert len(row) == len(names), (row, names)
        keys.update(zip(names, row))
    return keys


def cyrillic(*rows):
    return table(*(row.encode("cp866") for row in rows))


def hexbytes(*rows):
    return table(*(bytes.fromhex(row) for row in rows))


def with_caps_lock(plain, shifted, shift_only):
    """The Caps Lock tables (without and with Shift) of a pair: the keys in
    shift_only follow Shift alone, every other key is the opposite Shift
    state's character."""
    caps = {k: plain[k] if k in shift_only else shifted[k] for k in plain}
    caps_shift = {k: shifted[k] if k in shift_only else plain[k] for k in plain}
    return caps, caps_shift


# Cyrillic mode: letters of the Russian alternative code page.
T0 = cyrillic("1234567890-=",
              "йцукенгшщзхъ",
              "фывапролджэ%",
              "\\",
              "ячсмитьбю/")
T1 = cyrillic("!\"#':,.;()_+",
              "ЙЦУКЕНГШЩЗХЪ",
              "ФЫВАПРОЛДЖЭ~",
              "|",
              "ЯЧСМИТЬБЮ?")
# With Caps Lock the digit row, backslash and slash keys follow Shift only;
# the letters and the backquote key (% / ~) follow Caps Lock as well.
T2, T3 = with_caps_lock(T0, T1, set(DIGIT_ROW) | {"\\", "/"})

# Pseudographics mode: line graphics and symbols, as byte values.
T4 = hexbytes("11 10 F6 F4 F5 F7 F3 DF F2 DC 1F F1",
              "DA C4 BF DA C2 BF D5 D1 B8 D6 B7 19",
              "B3 C5 B3 C3 C5 B4 C6 D8 B5 D3 BD FB",
              "14",
              "C0 C4 D9 C0 C1 D9 D4 CF BE F8")
T5 = hexbytes("B0 B1 B2 DB DF DB DE DC DD DF 1E F0",
              "C9 CD BB C9 CB BB D6 D2 B7 D5 B8 18",
              "BA CE BA CC CE B9 C7 D7 B6 D4 BE FE",
              "13",
              "C8 CD BC C8 CA BC D3 D0 BD F9")
# Here the backquote key follows Shift only, like the digit row, backslash
# and slash; the rest of the letter rows follow Caps Lock as well.
T6, T7 = with_caps_lock(T4, T5, set(DIGIT_ROW) | {"`", "\\", "/"})

TABLES = [("T0 Cyrillic", T0),
          ("T1 Cyrillic, Shift", T1),
          ("T2 Cyrillic, Caps Lock", T2),
          ("T3 Cyrillic, Caps Lock and Shift", T3),
          ("T4 pseudographics", T4),
          ("T5 pseudographics, Shift", T5),
          ("T6 pseudographics, Caps Lock", T6),
          ("T7 pseudographics, Caps Lock and Shift", T7)]


def table_bytes(keys):
    return bytes(0 if k is None else keys[k] for k in KEYS)


def key_name(i):
    scan = FIRST_SCAN + i
    return "scan %02Xh (%s)" % (scan, KEY_NAMES.get(scan) or "key " + KEYS[i])


# Resident data with a fixed value in the built file: (what, offset, bytes).
RESIDENT_DATA = [
    ("device-header link FFFF:FFFF", 0x00, b"\xff\xff\xff\xff"),
    ("device attributes: character device", 0x04, struct.pack("<H", 0x8000)),
    ("device name", 0x0A, b"Tavrik  "),
    ("option I (digit rows exchanged) off", 0x16, b"\x00"),
    ("option V (Ventura Publisher mode) off", 0x17, b"\x00"),
    ("printer-reset hot key enabled", 0x18, b"\x01"),
    ("option K (alternative hot keys) off", 0x19, b"\x00"),
    ("Cyrillic toggle state clear", 0x1A, b"\x00"),
    ("pseudographics toggle state clear", 0x1B, b"\x00"),
    ("current mode Latin", 0x1C, b"\x00"),
    ("border colours black, green, grey", 0x1D, b"\x00\x02\x07"),
    ("offsets of T0 to T7", 0x20,
     struct.pack("<8H", *(TABLES_AT + TABLE_SIZE * i for i in range(8)))),
]

# Device entry points, as words in the device header: (what, offset).
ENTRY_POINTS = [("strategy entry", 0x06), ("interrupt entry", 0x08)]

# Texts written with the DOS string output (function 09h: ends at "$").
MESSAGES = [
    "Tavrik uninstalled",
    "Tavrik is not installed; /U failed",
    "Tavrik is already installed",
    "This and currently installed versions of Tavrik are different",
    "Device driver cannot be uninstalled; /U failed",
    "Invalid command line",
    "Insufficient memory",
]


class MZ:
    """The fields of an MZ header that locate the load image and entry."""

    def __init__(self, data):
        if len(data) < 0x1C:
            raise ValueError("file of %d bytes is shorter than an MZ header"
                             % len(data))
        (self.magic, self.last_page_bytes, self.pages, self.relocations,
         self.header_paragraphs, self.min_alloc, self.max_alloc, self.ss,
         self.sp, self.checksum, self.ip, self.cs, self.relocations_at,
         self.overlay) = struct.unpack_from("<2s13H", data, 0)
        if self.magic != b"MZ":
            raise ValueError("file does not start with \"MZ\" (%r)" % self.magic)
        self.size = self.pages * 512
        if self.last_page_bytes:
            self.size -= 512 - self.last_page_bytes
        self.header_size = self.header_paragraphs * 16
        self.entry = self.cs * 16 + self.ip   # relative to the load image


def setUpModule():
    global HEADER, IMAGE
    with open(PATH, "rb") as f:
        data = f.read()
    HEADER = MZ(data)
    if not HEADER.header_size <= HEADER.size <= len(data):
        raise ValueError("header gives a file of %d bytes with %d header bytes;"
                         " the file has %d" % (HEADER.size, HEADER.header_size,
                                               len(data)))
    IMAGE = data[HEADER.header_size:HEADER.size]
    sys.stderr.write("%s: load image %d (0x%X) bytes, entry %04X:%04X"
                     " (image offset 0x%X), %d relocations\n"
                     % (PATH, len(IMAGE), len(IMAGE), HEADER.cs, HEADER.ip,
                        HEADER.entry, HEADER.relocations))


class ImageTest(unittest.TestCase):

    def test_header(self):
        h = HEADER
        cases = [
            ("bytes in last page below 512", h.last_page_bytes < 512),
            ("header of at least the fixed 28 bytes", h.header_size >= 0x1C),
            ("image holds the whole resident part", len(IMAGE) > RESIDENT_SIZE),
        ]
        for what, ok in cases:
            with self.subTest(what):
                self.assertTrue(ok, "%s: pages %d, last page %d, header %d"
                                " paragraphs, image %d bytes"
                                % (what, h.pages, h.last_page_bytes,
                                   h.header_paragraphs, len(IMAGE)))

    def test_no_relocations(self):
        # The image is loaded at any segment as it is (and as a device
        # driver DOS applies no relocations at all).
        self.assertEqual(HEADER.relocations, 0,
                         "header lists %d relocations" % HEADER.relocations)

    def test_entry_after_resident_part(self):
        # The installation code, where the program starts, is not resident.
        self.assertGreaterEqual(HEADER.entry, RESIDENT_SIZE,
                                "entry %04X:%04X" % (HEADER.cs, HEADER.ip))
        self.assertLess(HEADER.entry, len(IMAGE),
                        "entry %04X:%04X" % (HEADER.cs, HEADER.ip))


class ResidentDataTest(unittest.TestCase):

    def test_fixed_values(self):
        for what, offset, expected in RESIDENT_DATA:
            with self.subTest(what):
                actual = IMAGE[offset:offset + len(expected)]
                self.assertEqual(actual.hex(" "), expected.hex(" "),
                                 "%s at 0x%02X" % (what, offset))

    def test_device_entries_in_resident_code(self):
        for what, offset in ENTRY_POINTS:
            with self.subTest(what):
                (entry,) = struct.unpack_from("<H", IMAGE, offset)
                self.assertTrue(RESIDENT_CODE_AT <= entry < RESIDENT_SIZE,
                                "%s 0x%04X is not in 0x%X-0x%X"
                                % (what, entry, RESIDENT_CODE_AT,
                                   RESIDENT_SIZE - 1))


class TranslationTableTest(unittest.TestCase):

    def test_tables(self):
        for i, (name, keys) in enumerate(TABLES):
            with self.subTest(name):
                at = TABLES_AT + TABLE_SIZE * i
                expected = table_bytes(keys)
                actual = IMAGE[at:at + TABLE_SIZE]
                wrong = ["%s: %02X, expected %02X" % (key_name(j), a, e)
                         for j, (a, e) in enumerate(zip(actual, expected))
                         if a != e]
                self.assertEqual(len(actual), TABLE_SIZE)
                if wrong:
                    self.fail("%s at 0x%03X:\n  %s"
                              % (name, at, "\n  ".join(wrong)))


class MessageTest(unittest.TestCase):

    def test_messages(self):
        for text in MESSAGES:
            with self.subTest(text):
                at = IMAGE.find(text.encode("ascii") + b"\r\n$")
                self.assertNotEqual(at, -1, "%r followed by CR LF \"$\" is"
                                    " not in the image" % text)
                # Messages belong to the installation data, not to the
                # part that stays in memory.
                self.assertGreaterEqual(at, RESIDENT_SIZE,
                                        "%r at 0x%X" % (text, at))


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit("usage: %s <path to TAVRIK.EXE> [unittest options]"
                 % sys.argv[0])
    PATH = sys.argv.pop(1)
    unittest.main()
