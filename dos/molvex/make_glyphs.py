#!/usr/bin/env python3
"""Builds Molvex's glyph tables from the Linux console fonts.

    python3 dos/molvex/make_glyphs.py [--fonts DIR] [--out DIR]

The fonts are read from DIR (default /usr/share/consolefonts, installed by
the Debian package console-data).  The five tables are written to the
glyphs/ directory beside this script, or to --out:

    font8x8.bin      2048 bytes   8x8 design
    font8x14.bin     3584 bytes   8x14 standard design
    font8x14alt.bin  3584 bytes   8x14 alternative design
    font8x16.bin     4096 bytes   8x16 standard design
    font8x16alt.bin  4096 bytes   8x16 alternative design

Each table holds 256 glyphs in character-code order, one byte per pixel
row, the most significant bit being the leftmost pixel.  The driver shows
code page 866 at 0x00-0xEF and the symbols of code page 437 at 0xF0-0xFF.
Every glyph is taken from a font by the character it depicts; a character
the main font of a design lacks comes from the next font listed for it.
The output depends only on the font files, so rerunning the script on the
same fonts reproduces the committed tables byte for byte.  Needs only the
Python standard library.
"""

import argparse
import gzip
import os
import struct
import sys

FONT_DIR = '/usr/share/consolefonts'
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'glyphs')

# PC fonts draw these pictographs at 0x01-0x1F and a house at 0x7F.
PICTOGRAPHS = '☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼'
# Code page 437 at 0xF0-0xFE; 0xFF is a blank.
TAIL_437 = '≡±≥≤⌠⌡÷≈°∙·√ⁿ²■'
# What the "alt" fonts draw at 0xF0-0xFE.
TAIL_ALT = 'Ёё≥≤⌠⌡÷≈°∙·√©²■'
# Characters drawn as an empty cell; finding them blank in a font is right.
SPACES = {' ', '\u00a0'}


def pc_layout(codec):
    """Character drawn at each code by a PC font built for `codec`.

    None marks a code that stays blank (0x00)."""
    chars = [None] + list(PICTOGRAPHS)
    chars += [chr(c) for c in range(0x20, 0x7F)] + ['⌂']
    chars += list(bytes(range(0x80, 0x100)).decode(codec))
    return chars


# What the driver shows: code page 866 up to 0xEF, then code page 437's
# symbols.  0x00 and 0xFF are blank.
CODE_PAGE = pc_layout('cp866')[:0xF0] + list(TAIL_437) + [None]
# The standard 8x16 design has the copyright sign in place of the
# superscript n.
CODE_PAGE_COPYRIGHT = CODE_PAGE[:0xFC] + ['©'] + CODE_PAGE[0xFD:]

# Layouts of the fonts that carry no Unicode table.
LAYOUT_ALT = pc_layout('cp866')[:0xF0] + list(TAIL_ALT) + [None]
LAYOUT_CP865 = pc_layout('cp865')


class Source:
    """A font file and how to tell which character each glyph depicts.

    layout: None to use the font's own Unicode table, else the character
        at each code.
    fixes: {code: character} for glyphs the font's table names wrongly."""

    def __init__(self, file, layout=None, fixes=None):
        self.file = file
        self.layout = layout
        self.fixes = fixes or {}


# The "Cyr_a" fonts list their house at 0x7F only as DEL, and the 8x14 and
# 8x16 ones name the copyright sign they draw at 0xFC as a superscript n.
CYR_A_8 = Source('Cyr_a8x8.psf.gz', fixes={0x7F: '⌂'})
CYR_A_14 = Source('Cyr_a8x14.psf.gz', fixes={0x7F: '⌂', 0xFC: '©'})
CYR_A_16 = Source('Cyr_a8x16.psf.gz', fixes={0x7F: '⌂', 0xFC: '©'})
ALT_14 = Source('alt-8x14.psf.gz', layout=LAYOUT_ALT)
ALTB_16 = Source('altb-8x16.psf.gz', layout=LAYOUT_ALT)
# Code page 865 has code page 437's symbols at 0xF0-0xFE; these fonts
# supply the ones the Cyrillic fonts replaced.
CP865_8 = Source('cp865-8x8.psf.gz', layout=LAYOUT_CP865)
CP865_14 = Source('cp865-8x14.psf.gz', layout=LAYOUT_CP865)
CP865_16 = Source('cp865-8x16.psf.gz', layout=LAYOUT_CP865)


class Table:
    """One output file: the character each code shows, and the fonts to
    take the glyphs from, main font first."""

    def __init__(self, file, height, code_page, sources):
        self.file = file
        self.height = height
        self.code_page = code_page
        self.sources = sources


TABLES = (
    Table('font8x8.bin', 8, CODE_PAGE, (CYR_A_8, CP865_8)),
    Table('font8x14.bin', 14, CODE_PAGE, (CYR_A_14, CP865_14)),
    Table('font8x14alt.bin', 14, CODE_PAGE, (ALT_14, CP865_14)),
    Table('font8x16.bin', 16, CODE_PAGE_COPYRIGHT, (CYR_A_16, CP865_16)),
    Table('font8x16alt.bin', 16, CODE_PAGE, (ALTB_16, CP865_16)),
)


class FontError(Exception):
    pass


def _split_entries(entries, seq_start):
    """Keeps the single characters of a glyph's table entry; the combining
    sequences after the first seq_start mark are of no use here."""
    if seq_start in entries:
        entries = entries[:entries.index(seq_start)]
    return entries


def read_psf(data):
    """Parses a PSF1 or PSF2 font.

    Returns (height, glyphs, table): glyphs is a list of byte strings, one
    byte per row; table is None for a font without a Unicode table, else a
    list with, for each glyph, the characters it depicts."""
    psf1 = data[:2] == b'\x36\x04'
    if psf1:
        if len(data) < 4:
            raise FontError('truncated PSF1 header')
        mode, height = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        start = 4
        width = 8
        has_table = mode & 0x06
    elif data[:4] == b'\x72\xb5\x4a\x86':
        if len(data) < 32:
            raise FontError('truncated PSF2 header')
        _, start, flags, count, size, height, width = struct.unpack_from(
            '<7I', data, 4)
        if size != height * ((width + 7) // 8):
            raise FontError('PSF2 glyph size %d does not match %dx%d'
                            % (size, width, height))
        has_table = flags & 0x01
    else:
        raise FontError('not a PSF font')
    if width != 8:
        raise FontError('glyphs are %d pixels wide, not 8' % width)
    end = start + count * height
    if len(data) < end:
        raise FontError('truncated glyph data')
    glyphs = [data[start + i * height:start + (i + 1) * height]
              for i in range(count)]
    if not has_table:
        return height, glyphs, None
    table = []
    pos = end
    if psf1:
        # UCS-2 entries, 0xFFFF ends a glyph's list.
        for _ in range(count):
            entries = []
            while True:
                if pos + 2 > len(data):
                    raise FontError('truncated Unicode table')
                (unit,) = struct.unpack_from('<H', data, pos)
                pos += 2
                if unit == 0xFFFF:
                    break
                entries.append(unit)
            table.append([chr(u) for u in _split_entries(entries, 0xFFFE)])
    else:
        # UTF-8 entries, 0xFF ends a glyph's list.
        for _ in range(count):
            stop = data.find(b'\xff', pos)
            if stop < 0:
                raise FontError('truncated Unicode table')
            entries = list(data[pos:stop])
            pos = stop + 1
            single = bytes(_split_entries(entries, 0xFE))
            try:
                table.append(list(single.decode('utf-8')))
            except UnicodeDecodeError:
                raise FontError('bad UTF-8 in the Unicode table')
    return height, glyphs, table


class Font:
    """A font with a way to find the glyph that depicts a character."""

    def __init__(self, path, source):
        self.name = os.path.basename(path)
        opener = gzip.open if path.endswith('.gz') else open
        try:
            with opener(path, 'rb') as f:
                data = f.read()
            self.height, self.glyphs, table = read_psf(data)
        except (OSError, EOFError, FontError) as e:
            raise FontError('%s: %s' % (path, e))
        if source.layout is not None:
            table = [[ch] if ch else [] for ch in source.layout]
        elif table is None:
            raise FontError('%s has no Unicode table; give its layout' % path)
        self.index = {}
        for code, chars in enumerate(table):
            if code in source.fixes:
                chars = [source.fixes[code]]
            for ch in chars:
                # The first glyph listed for a character is its own; later
                # ones are stand-ins for it.
                self.index.setdefault(ch, code)

    def glyph(self, ch):
        """The glyph for ch, or None when the font has none.  A blank glyph
        for a visible character is a hole in the font, so it counts as
        none."""
        code = self.index.get(ch)
        if code is None:
            return None
        glyph = self.glyphs[code]
        if ch not in SPACES and not any(glyph):
            return None
        return glyph


def build_table(table, fonts):
    """Returns the table's bytes and {code: font name} for the glyphs taken
    from a font other than the table's main one."""
    out = bytearray()
    borrowed = {}
    main = fonts[0]
    for code, ch in enumerate(table.code_page):
        if ch is None:
            out += bytes(table.height)
            continue
        for font in fonts:
            glyph = font.glyph(ch)
            if glyph is not None:
                break
        else:
            raise FontError('%s: no font has U+%04X %s for code 0x%02X'
                            % (table.file, ord(ch), ch, code))
        if font is not main:
            borrowed[code] = font.name
        out += glyph
    return bytes(out), borrowed


def build_all(font_dir):
    """Returns {file name: table bytes} and a report of borrowed glyphs."""
    cache = {}
    tables = {}
    report = []
    for table in TABLES:
        fonts = []
        for source in table.sources:
            if source.file not in cache:
                cache[source.file] = Font(os.path.join(font_dir, source.file),
                                          source)
            font = cache[source.file]
            if font.height != table.height:
                raise FontError('%s is 8x%d, %s needs 8x%d'
                                % (font.name, font.height, table.file,
                                   table.height))
            fonts.append(font)
        data, borrowed = build_table(table, fonts)
        tables[table.file] = data
        line = '%s: %s' % (table.file, fonts[0].name)
        for code in sorted(borrowed):
            line += '; 0x%02X %s from %s' % (
                code, table.code_page[code], borrowed[code])
        report.append(line)
    return tables, report


def main(argv):
    parser = argparse.ArgumentParser(
        description="Builds Molvex's glyph tables from console fonts.")
    parser.add_argument('--fonts', default=FONT_DIR,
                        help='directory of the PSF fonts (default %(default)s)')
    parser.add_argument('--out', default=OUT_DIR,
                        help='directory to write the tables to '
                             '(default %(default)s)')
    args = parser.parse_args(argv)
    try:
        tables, report = build_all(args.fonts)
    except FontError as e:
        print('make_glyphs: %s' % e, file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    for name, data in tables.items():
        with open(os.path.join(args.out, name), 'wb') as f:
            f.write(data)
    for line in report:
        print(line)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
