#!/usr/bin/env python3
"""Checks Molvex's glyph tables in dos/molvex/glyphs and their generator.

    python3 tests/dos/glyphs_test.py

The tables are checked for the shapes a user would notice when wrong; the
generator is checked to read PSF fonts right and, when the console fonts
are installed, to reproduce the committed tables byte for byte.
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
MOLVEX = os.path.normpath(os.path.join(HERE, '..', '..', 'dos', 'molvex'))
GLYPHS = os.path.join(MOLVEX, 'glyphs')
GENERATOR = os.path.join(MOLVEX, 'make_glyphs.py')

# Importing the generator must leave no bytecode beside it in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, MOLVEX)
import make_glyphs  # noqa: E402

HEIGHTS = {
    'font8x8.bin': 8,
    'font8x14.bin': 14,
    'font8x14alt.bin': 14,
    'font8x16.bin': 16,
    'font8x16alt.bin': 16,
}
# (standard, alternative)
DESIGN_PAIRS = (('font8x14.bin', 'font8x14alt.bin'),
                ('font8x16.bin', 'font8x16alt.bin'))
# Letters, digits, punctuation and symbols; the pictographs and the line
# graphics are left out, as both designs may well draw them alike.
PRINTABLE = ([c for c in range(0x21, 0x7F)] + [c for c in range(0x80, 0xB0)]
             + [c for c in range(0xE0, 0xFF)])
CYRILLIC = list(range(0x80, 0xB0)) + list(range(0xE0, 0xF0))


def load(name):
    """The table as a list of 256 glyphs, each a tuple of row bytes."""
    with open(os.path.join(GLYPHS, name), 'rb') as f:
        data = f.read()
    h = HEIGHTS[name]
    return [tuple(data[c * h:(c + 1) * h]) for c in range(256)]


def pixels(glyph):
    return sum(bin(row).count('1') for row in glyph)


def inked_rows(glyph):
    return [y for y, row in enumerate(glyph) if row]


def cp866(ch):
    return ch.encode('cp866')[0]


# --- shape checks: each returns a message when the glyph is wrong -----------

def blank(g, h):
    return None if not any(g) else 'is not blank'


def full_block(g, h):
    return None if all(row == 0xFF for row in g) else 'is not a full block'


def half_block(lower):
    def check(g, h):
        if any(row not in (0x00, 0xFF) for row in g):
            return 'has rows that are neither empty nor full'
        full = [y for y, row in enumerate(g) if row == 0xFF]
        if not full:
            return 'is blank'
        want_edge = h - 1 if lower else 0
        edge = full[-1] if lower else full[0]
        if edge != want_edge or full != list(range(full[0], full[-1] + 1)):
            return 'is not one solid band at the %s' % (
                'bottom' if lower else 'top')
        if abs(len(full) - h / 2) > 1:
            return 'fills %d of %d rows' % (len(full), h)
        return None
    return check


def side_half_block(row):
    def check(g, h):
        return None if set(g) == {row} else 'rows are not all %#04x' % row
    return check


def vertical_line(g, h):
    if len(set(g)) != 1 or not g[0]:
        return 'is not the same line on every row'
    if g[0] & ~0x3C:
        return 'is not in the middle columns (row %#04x)' % g[0]
    return None


def horizontal_lines(count):
    def check(g, h):
        rows = inked_rows(g)
        if any(g[y] != 0xFF for y in rows):
            return 'has rows that are not full width'
        if len(rows) != count or not h // 4 <= rows[0] <= rows[-1] < 3 * h // 4:
            return 'has full rows %s, wants %d near the middle' % (rows, count)
        return None
    return check


def filled_square(g, h):
    rows = inked_rows(g)
    if not rows or len({g[y] for y in rows}) != 1 or \
            rows != list(range(rows[0], rows[-1] + 1)):
        return 'is not a filled rectangle'
    bits = format(g[rows[0]], '08b').strip('0')
    if '0' in bits:
        return 'has a gap in its rows'
    width = len(bits)
    if width < 4 or len(rows) < 4:
        return 'is only %dx%d' % (width, len(rows))
    return None


SHAPES = (
    (0x00, 'null', blank),
    (0x20, 'space', blank),
    (0xFF, 'blank at 0xFF', blank),
    (0xDB, 'full block', full_block),
    (0xDC, 'lower half block', half_block(lower=True)),
    (0xDF, 'upper half block', half_block(lower=False)),
    # The leftmost pixel is the most significant bit.
    (0xDD, 'left half block', side_half_block(0xF0)),
    (0xDE, 'right half block', side_half_block(0x0F)),
    (0xB3, 'box vertical', vertical_line),
    (0xC4, 'box horizontal', horizontal_lines(1)),
    (0xCD, 'box double horizontal', horizontal_lines(2)),
    (0xFE, 'black square', filled_square),
)

# Cyrillic letters and the Latin letters a table would show in their place
# if it took a transliteration for the letter.
MUST_DIFFER = (
    ('Г', 'В'),
    ('П', 'N'),
    ('И', 'N'),
    ('Я', 'R'),
    ('Д', 'D'),
    ('Л', 'L'),
    ('У', 'Y'),
    ('п', 'n'),
    ('и', 'u'),
    ('я', 'r'),
)


def code(ch):
    return ord(ch) if ch < '\x80' else cp866(ch)


class TableTest(unittest.TestCase):

    def test_sizes(self):
        for name, h in HEIGHTS.items():
            with self.subTest(table=name):
                size = os.path.getsize(os.path.join(GLYPHS, name))
                self.assertEqual(size, 256 * h)

    def test_shapes(self):
        for name, h in HEIGHTS.items():
            table = load(name)
            for c, what, check in SHAPES:
                with self.subTest(table=name, code=hex(c), glyph=what):
                    problem = check(table[c], h)
                    self.assertIsNone(problem, '%s %s' % (what, problem))

    def test_box_cross_joins_its_lines(self):
        # ┼ is │ and ─ laid over each other, so it meets both at the edges.
        for name in HEIGHTS:
            table = load(name)
            with self.subTest(table=name):
                joined = tuple(a | b for a, b in zip(table[0xB3], table[0xC4]))
                self.assertEqual(table[0xC5], joined)

    def test_every_visible_code_has_ink(self):
        visible = [c for c in range(1, 0xFF) if c != 0x20]
        for name in HEIGHTS:
            table = load(name)
            with self.subTest(table=name):
                empty = [hex(c) for c in visible if not any(table[c])]
                self.assertEqual(empty, [])

    def test_cyrillic_letters_are_distinct(self):
        for name in HEIGHTS:
            table = load(name)
            with self.subTest(table=name):
                seen = {}
                for c in CYRILLIC:
                    seen.setdefault(table[c], []).append(hex(c))
                shared = [codes for codes in seen.values() if len(codes) > 1]
                self.assertEqual(shared, [])

    def test_cyrillic_is_not_latin(self):
        for name in HEIGHTS:
            table = load(name)
            for cyr, lat in MUST_DIFFER:
                with self.subTest(table=name, cyrillic=cyr, other=lat):
                    self.assertNotEqual(table[code(cyr)], table[code(lat)])

    def test_small_er_descends_like_p(self):
        # р at 0xE0 is shaped as p: its stem goes as far below the line as
        # p's does, where x stops at the line.
        for name in HEIGHTS:
            table = load(name)
            with self.subTest(table=name):
                er = inked_rows(table[0xE0])
                p = inked_rows(table[ord('p')])
                x = inked_rows(table[ord('x')])
                self.assertGreater(er[-1], x[-1])
                self.assertEqual(er[-1], p[-1])

    def test_alternative_differs_from_standard(self):
        for std_name, alt_name in DESIGN_PAIRS:
            std, alt = load(std_name), load(alt_name)
            with self.subTest(standard=std_name, alternative=alt_name):
                same = [hex(c) for c in PRINTABLE if std[c] == alt[c]]
                differ = 1 - len(same) / len(PRINTABLE)
                self.assertGreaterEqual(
                    differ, 0.9, 'glyphs shared: %s' % ' '.join(same))

    def test_copyright_sign_in_standard_8x16(self):
        # The standard 8x16 design shows © at 0xFC, a ring as tall as a
        # capital that stands on the line; the others show ⁿ, a small
        # superscript that ends above the line.
        copyright = load('font8x16.bin')[0xFC]
        for name in HEIGHTS:
            if name == 'font8x16.bin':
                continue
            table = load(name)
            with self.subTest(table=name):
                sup = inked_rows(table[0xFC])
                n = inked_rows(table[ord('n')])
                self.assertLess(sup[-1], n[-1])
        table = load('font8x16.bin')
        rows = inked_rows(copyright)
        self.assertGreaterEqual(rows[-1], inked_rows(table[ord('x')])[-1] - 1)
        self.assertGreaterEqual(len(rows), 7)
        for other in ('font8x16alt.bin', 'font8x14.bin'):
            with self.subTest(compared_with=other):
                self.assertGreater(pixels(copyright),
                                   pixels(load(other)[0xFC]))


# --- the generator ----------------------------------------------------------

def psf1(glyphs, table=None):
    """A PSF1 font of 256 glyphs; table is {code: UCS-2 units}."""
    mode = 0x02 if table is not None else 0x00
    height = len(glyphs[0])
    data = bytes([0x36, 0x04, mode, height]) + b''.join(glyphs)
    if table is not None:
        for c in range(256):
            data += b''.join(struct.pack('<H', u) for u in table.get(c, ()))
            data += b'\xff\xff'
    return data


def psf2(glyphs, table=None, width=8, size=None):
    """A PSF2 font; table is {code: bytes of its entry}.  size stands in
    for the glyph size the header gives."""
    height = len(glyphs[0]) // ((width + 7) // 8)
    flags = 1 if table is not None else 0
    data = struct.pack('<8I', 0x864AB572, 0, 32, flags, len(glyphs),
                       size or len(glyphs[0]), height, width)
    data += b''.join(glyphs)
    if table is not None:
        for c in range(len(glyphs)):
            data += table.get(c, b'') + b'\xff'
    return data


def numbered_glyphs(height):
    return [bytes([c] * height) for c in range(256)]


class ReadPsfTest(unittest.TestCase):

    def test_fonts_read(self):
        glyphs = numbered_glyphs(2)
        # 'A' also has the sequence A + combining acute, which is no single
        # character and must not land on the glyph.
        units = {0x41: (0x41, 0xFFFE, 0x41, 0x301), 0x80: (0x410, 0x41)}
        utf8 = {0x41: b'A\xfeA\xcc\x81', 0x80: 'АA'.encode()}
        cases = (
            ('PSF1 without table', psf1(glyphs), None),
            ('PSF1 with table', psf1(glyphs, units),
             {0x41: ['A'], 0x80: ['А', 'A'], 0x81: []}),
            ('PSF2 without table', psf2(glyphs), None),
            ('PSF2 with table', psf2(glyphs, utf8),
             {0x41: ['A'], 0x80: ['А', 'A'], 0x81: []}),
        )
        for what, data, want in cases:
            with self.subTest(font=what):
                height, read, table = make_glyphs.read_psf(data)
                self.assertEqual(height, 2)
                self.assertEqual(read, glyphs)
                if want is None:
                    self.assertIsNone(table)
                else:
                    self.assertEqual(len(table), 256)
                    for c, chars in want.items():
                        self.assertEqual(table[c], chars)

    def test_bad_fonts_are_refused(self):
        good = psf1(numbered_glyphs(2), {0x41: (0x41,)})
        cases = (
            ('not a font', b'GIF89a' + bytes(100)),
            ('glyphs cut short', good[:300]),
            ('table cut short', good[:-3]),
            ('9 pixels wide', psf2([bytes(4)] * 256, width=9)),
            ('glyph size unlike its rows', psf2(numbered_glyphs(2), size=3)),
        )
        for what, data in cases:
            with self.subTest(font=what):
                with self.assertRaises(make_glyphs.FontError):
                    make_glyphs.read_psf(data)


class BuildTableTest(unittest.TestCase):
    """Glyphs come from the main font, else from the next one listed."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        glyphs = numbered_glyphs(2)
        glyphs[0x42] = bytes(2)  # a hole where B should be
        main = {0x20: (0x20,), 0x41: (0x41,), 0x42: (0x42,)}
        self.write('main.psf', psf1(glyphs, main))
        self.write('second.psf.gz', psf1([bytes([c ^ 0xFF] * 2)
                                          for c in range(256)]), gz=True)
        self.main = make_glyphs.Source('main.psf')
        self.second = make_glyphs.Source(
            'second.psf.gz', layout=[None] * 0x41 + ['A', 'B', 'C']
            + [None] * (256 - 0x44))

    def write(self, name, data, gz=False):
        import gzip
        opener = gzip.open if gz else open
        with opener(os.path.join(self.dir.name, name), 'wb') as f:
            f.write(data)

    def build(self, chars):
        page = [None] * 256
        for c, ch in chars.items():
            page[c] = ch
        table = make_glyphs.Table('t.bin', 2, page, (self.main, self.second))
        fonts = [make_glyphs.Font(os.path.join(self.dir.name, s.file), s)
                 for s in table.sources]
        return make_glyphs.build_table(table, fonts)

    def test_glyph_sources(self):
        data, borrowed = self.build({1: ' ', 2: 'A', 3: 'B', 4: 'C'})
        glyph = lambda c: data[2 * c:2 * c + 2]
        cases = (
            (0, bytes(2), 'unused code is blank'),
            (1, bytes([0x20] * 2), 'blank space is taken as it is'),
            (2, bytes([0x41] * 2), 'main font has A'),
            (3, bytes([0x42 ^ 0xFF] * 2), 'blank B in main font is a hole'),
            (4, bytes([0x43 ^ 0xFF] * 2), 'main font lacks C'),
        )
        for c, want, what in cases:
            with self.subTest(what):
                self.assertEqual(glyph(c), want)
        self.assertEqual(borrowed, {3: 'second.psf.gz', 4: 'second.psf.gz'})

    def test_character_no_font_has_is_an_error(self):
        with self.assertRaises(make_glyphs.FontError):
            self.build({1: 'Ж'})


def fonts_installed():
    return all(os.path.exists(os.path.join(make_glyphs.FONT_DIR, s.file))
               for t in make_glyphs.TABLES for s in t.sources)


class GeneratorTest(unittest.TestCase):

    @unittest.skipUnless(fonts_installed(), 'console fonts not installed')
    def test_reproduces_committed_tables(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, GENERATOR, '--out', out],
                           check=True, stdout=subprocess.DEVNULL)
            self.assertEqual(sorted(os.listdir(out)), sorted(HEIGHTS))
            for name in HEIGHTS:
                with self.subTest(table=name):
                    with open(os.path.join(out, name), 'rb') as f:
                        made = f.read()
                    with open(os.path.join(GLYPHS, name), 'rb') as f:
                        committed = f.read()
                    self.assertTrue(made == committed,
                                    '%s differs from a fresh build' % name)


if __name__ == '__main__':
    unittest.main()
