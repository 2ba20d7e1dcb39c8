"""Tavrik on a real DOS: key translation, hot keys, installation and removal.

Run as: python3 tavrik_test.py BUILD_DOS_FOLDER (the build's dos/ folder,
holding TAVRIK.EXE and tests/*.COM).

Key events go through KEYSTUB, a stand-in for the BIOS keyboard handler that
sits under Tavrik: for each event KEYS sets the BIOS shift flags, has the stub
store the given key word exactly as the BIOS does, issues int 9 and writes
the word Tavrik left in the buffer, the border colour last set and the count
of printer resets.  The installation tests read the vectors, the record chain
and the memory blocks back with SHOW.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402
from dos_programs import Session, Show, files, main  # noqa: E402


# BIOS shift flags, 0040:0017 and 0040:0096.
RSHIFT, LSHIFT, CTRL, ALT, CAPS = 0x01, 0x02, 0x04, 0x08, 0x40
RCTRL, RALT = 0x04, 0x08

# Key words as the BIOS stores them: scan code << 8 | character.
Q, W, R, F, H, C_KEY, ONE = 0x10, 0x11, 0x13, 0x21, 0x23, 0x2E, 0x02
KEY_1, KEY_SHIFT_1 = 0x0231, 0x0221
KEY_Q, KEY_SHIFT_Q = 0x1071, 0x1051
KEY_CTRL_Q, KEY_ALT_Q = 0x1011, 0x1000
KEY_CTRL_C = 0x2E03
KEY_ALT_F5 = 0x6C00

NONE = "----"


def cp866(text):
    """The key word Tavrik stores for a translated character."""
    return "%04X" % text.encode("cp866")[0]


def ev(key=0, flags=0, flags3=0):
    return (flags, flags3, key)


def tap(flags, flags3=0):
    """A hot key pressed and released alone: no key word is stored."""
    return [ev(0, flags, flags3), ev(0, 0, 0)]


RIGHT_CTRL = tap(CTRL, RCTRL)
RIGHT_ALT = tap(ALT, RALT)
BOTH_SHIFTS = tap(LSHIFT | RSHIFT)
LEFT_SHIFT_ALT = tap(LSHIFT | ALT)


def feed(events, options=""):
    """Installs Tavrik with `options` over the stub, feeds the events and
    returns one (word, border, printer resets) triple per event."""
    lines = "".join("%02X %02X %04X\r\n" % e for e in events)
    out = dosbox.run(files({"KEYS.IN": lines.encode()}),
                     ["KEYSTUB", "TAVRIK %s > NUL" % options] + dosbox.step("KEYS", "K"))
    text, code = dosbox.result(out, "K")
    assert code == 0, text
    return [tuple(line.split()) for line in text.splitlines()]


def words(events, options=""):
    return [r[0] for r in feed(events, options)]


class KeyTranslation(unittest.TestCase):
    def test_right_ctrl_alone_switches_to_cyrillic_and_the_border_turns_green(self):
        results = feed([ev(KEY_Q)] + RIGHT_CTRL + [ev(KEY_Q)])
        self.assertEqual(results[0], ("1071", "FF", "00"))  # Latin: unchanged, no border set
        self.assertEqual(results[2][1], "02")
        self.assertEqual(results[3][:2], (cp866("й"), "02"))

    def test_right_ctrl_with_a_key_types_that_key_and_does_not_switch(self):
        events = [ev(0, CTRL, RCTRL), ev(KEY_CTRL_C, CTRL, RCTRL), ev(0), ev(KEY_Q)]
        self.assertEqual(feed(events),
                         [(NONE, "FF", "00"), ("2E03", "FF", "00"), (NONE, "FF", "00"),
                          ("1071", "FF", "00")])

    def test_cyrillic_keys(self):
        cases = [  # (key word, shift flags, expected character) in Cyrillic mode
            (KEY_Q, 0, "й"), (KEY_SHIFT_Q, LSHIFT, "Й"), (KEY_SHIFT_Q, RSHIFT, "Й"),
            (0x1177, 0, "ц"), (0x1E61, 0, "ф"), (0x2C7A, 0, "я"), (0x3464, 0, "ю"),
            (0x3A5B, 0, None), (0x1A5B, 0, "х"), (0x1B5D, 0, "ъ"), (0x2960, 0, "%"),
            (0x297E, LSHIFT, "~"), (0x2B5C, 0, "\\"), (0x2B7C, LSHIFT, "|"),
            (0x352F, 0, "/"), (0x353F, LSHIFT, "?"), (0x0C2D, 0, "-"), (0x0C5F, LSHIFT, "_"),
            (KEY_1, 0, "1"), (KEY_SHIFT_1, LSHIFT, "!"), (0x0A39, 0, "9"), (0x0A28, LSHIFT, "("),
            # Caps Lock: capitals, still the digits; Shift reverses the letters
            (0x1051, CAPS, "Й"), (0x1071, CAPS | LSHIFT, "й"), (KEY_1, CAPS, "1"),
            (KEY_SHIFT_1, CAPS | LSHIFT, "!"), (0x2960, CAPS, "~"), (0x2B5C, CAPS, "\\"),
            (0x2B7C, CAPS | LSHIFT, "|"), (0x352F, CAPS, "/"),
            # keys beyond the four rows and the rows' own control keys stay
            (0x1C0D, 0, None), (0x0E08, 0, None), (0x0F09, 0, None), (0x3920, 0, None),
            (0x3B00, 0, None),
        ]
        got = words(RIGHT_CTRL + [ev(k, f) for k, f, _ in cases])[2:]
        want = ["%04X" % k if c is None else cp866(c) for k, _, c in cases]
        self.assertEqual(got, want)

    def test_digit_row_exchanged_with_option_i(self):
        events = RIGHT_CTRL + [ev(KEY_1), ev(KEY_SHIFT_1, LSHIFT), ev(KEY_1, CAPS),
                               ev(KEY_SHIFT_1, CAPS | LSHIFT), ev(0x0C2D)]
        self.assertEqual(words(events)[2:], ["0031", "0021", "0031", "0021", "002D"])
        self.assertEqual(words(events, "/i")[2:], ["0021", "0031", "0021", "0031", "002D"])

    def test_keys_with_ctrl_or_alt_held_are_not_translated(self):
        for mode in (RIGHT_CTRL, RIGHT_ALT):
            with self.subTest(mode=mode):
                got = words(mode + [ev(KEY_CTRL_Q, CTRL), ev(KEY_ALT_Q, ALT),
                                    ev(KEY_CTRL_Q, CTRL | LSHIFT)])
                self.assertEqual(got[2:], ["1011", "1000", "1011"])

    def test_pseudographics_wins_and_switching_it_off_returns_to_cyrillic(self):
        got = feed(RIGHT_CTRL + RIGHT_ALT + [ev(KEY_Q), ev(KEY_SHIFT_Q, LSHIFT),
                                             ev(0x1051, CAPS), ev(0x0960, CAPS)]
                   + RIGHT_ALT + [ev(KEY_Q)] + RIGHT_CTRL + [ev(KEY_Q)])
        self.assertEqual([g[1] for g in got[:4]], ["FF", "02", "02", "07"])
        self.assertEqual([g[0] for g in got[4:8]], ["00DA", "00C9", "00C9", "00DF"])
        self.assertEqual(got[9][1:2], ("02",))
        self.assertEqual(got[10][:2], (cp866("й"), "02"))
        self.assertEqual(got[13][:2], ("1071", "00"))

    def test_pseudographics_alone_and_off_again(self):
        got = feed(RIGHT_ALT + [ev(0x2B5C), ev(0x2B7C, CAPS | LSHIFT), ev(0x2960, CAPS)]
                   + RIGHT_ALT + [ev(0x2B5C)])
        self.assertEqual([g[0] for g in got[2:5]], ["0014", "0013", "00FB"])
        self.assertEqual(got[1][1], "07")
        self.assertEqual(got[7][:2], ("2B5C", "00"))

    def test_alternative_hot_keys(self):
        got = feed(RIGHT_CTRL + [ev(KEY_Q)] + BOTH_SHIFTS + [ev(KEY_Q)] + LEFT_SHIFT_ALT
                   + [ev(KEY_Q)] + LEFT_SHIFT_ALT + BOTH_SHIFTS + [ev(KEY_Q)], "/K")
        self.assertEqual([g[0] for g in got], [
            NONE, NONE, "1071",                 # Right Ctrl does nothing with /K
            NONE, NONE, cp866("й"),
            NONE, NONE, "00DA",
            NONE, NONE, NONE, NONE, "1071"])
        self.assertEqual(got[-1][1], "00")
        # Left Shift with the right-hand Shift does not count as Left Shift+Alt
        self.assertEqual(words(tap(RSHIFT | ALT) + [ev(KEY_Q)], "/K")[2], "1071")

    def test_a_character_typed_during_a_hot_key_press_cancels_its_toggle(self):
        events = [ev(0, LSHIFT | RSHIFT), ev(0x2C5A, LSHIFT | RSHIFT), ev(0), ev(KEY_Q)]
        self.assertEqual(words(events, "/K")[-1], "1071")

    def test_ventura_publisher_remapping(self):
        cases = [  # (key word, character before the remapping, after it)
            (0x1372, "к", 0xB1), (0x2267, "п", 0xB6), (0x3062, "и", None),
            (0x2366, "р", 0xB7), (0x2E63, "с", 0xB8), (0x3174, "т", 0xC9),
            (0x2C7A, "я", 0xD6), (0x1F73, "ы", 0xD2), (0x1051, "Й", None)]
        events = RIGHT_CTRL + [ev(k, LSHIFT if c.isupper() else 0) for k, c, _ in cases]
        got = words(events, "/V")[2:]
        want = ["%04X" % (v if v is not None else c.encode("cp866")[0]) for _, c, v in cases]
        self.assertEqual(got, want)

    def test_printer_reset_on_ctrl_alt_f5(self):
        events = [ev(KEY_ALT_F5, CTRL | ALT), ev(KEY_ALT_F5, ALT), ev(0x3F00, CTRL | ALT)]
        self.assertEqual(feed(events), [("6C00", "FF", "01"), ("6C00", "FF", "01"),
                                        ("3F00", "FF", "01")])
        self.assertEqual(feed(events, "/P")[0], ("6C00", "FF", "00"))


BOX_TOP = "\u2554" + "\u2550" * 55 + "\u2557"
BOX_BOTTOM = "\u255a" + "\u2550" * 55 + "\u255d"


def banner(options, how):
    """The banner Tavrik writes, built from its description."""
    lines = ["      Cyrillic keyboard driver Tavrik version 2.4      ", ""]
    if "K" in options:
        lines += [" Cyrillic letters on/off - Left Shift+Right Shift",
                  " Pseudographics on/off - Left Shift+Any Alt"]
    else:
        lines += [" Cyrillic letters on/off - Right Ctrl", " Pseudographics on/off - Right Alt"]
    if "P" not in options:
        lines.append(" Printer (LPT1) reset - Ctrl+Alt+F5")
    if "I" in options:
        lines += ["", " In cyrillic mode digits will be entered with Shift",
                  " and punctuation characters without Shift"]
    if "V" in options:
        lines += ["", " Ventura Publisher mode is on"]
    lines += ["", " Tavrik installed as a " + how]
    return ["\u2551" + line.ljust(55) + "\u2551" for line in lines] + [BOX_BOTTOM]


class Installation(unittest.TestCase):
    def test_banners(self):
        cases = [("", "stealth program"), ("/K /P", "stealth program"),
                 ("/i/v", "stealth program"), ("/n /k /i /v /p", "TSR program"),
                 ("x/Vy /I", "stealth program")]
        for options, how in cases:
            with self.subTest(options=options):
                (text, code), _ = Session(["TAVRIK " + options, "TAVRIK /U"])
                lines = text.splitlines()
                self.assertEqual(code, 0)
                self.assertEqual(len(lines), 4 + len(banner(options.upper(), how)))
                self.assertEqual(lines[0], BOX_TOP)
                for line in lines[1:4]:  # the maker's lines
                    self.assertRegex(line, "^\u2551.{55}\u2551$")
                self.assertEqual(lines[4:], banner(options.upper(), how))

    def test_stealth_program_hides_at_the_top_of_memory(self):
        (before, _), (text, code), (after, _), (again, again_code), (show, _), \
            (removed, removed_code), (gone, _) = Session(
                ["SHOW", "TAVRIK", "SHOW", "TAVRIK", "SHOW", "TAVRIK /U", "SHOW"])
        self.assertEqual(code, 0)
        before, after, show, gone = Show(before), Show(after), Show(show), Show(gone)
        top = max(after.blocks)
        self.assertEqual(top[1:], (8, 0x37))      # owner DOS, exactly 55 paragraphs
        self.assertNotIn(top, before.blocks)
        self.assertEqual(after.vectors[9], (top[0], after.vectors[9][1]))
        self.assertEqual(after.vectors[0x66], (top[0], 0))
        self.assertEqual(after.chain(), [("Tavrik", 0x01)])
        # a second installation leaves nothing new resident
        self.assertEqual((again, again_code), ("Tavrik is already installed\n", 1))
        self.assertEqual(show.blocks, after.blocks)
        # removal gives the vector and the memory back
        self.assertEqual((removed, removed_code), ("Tavrik uninstalled\n", 0))
        self.assertEqual(gone.vectors[9], before.vectors[9])
        self.assertEqual(gone.records, [])
        self.assertEqual(gone.owned(), before.owned())

    def test_tsr_program_keeps_its_prefix_and_resident_part(self):
        (before, _), (text, code), (after, _), (removed, removed_code), (gone, _) = Session(
            ["SHOW", "TAVRIK /N", "SHOW", "TAVRIK /U", "SHOW"])
        self.assertEqual(code, 0)
        before, after, gone = Show(before), Show(after), Show(gone)
        new = [b for b in after.owned() if b not in before.owned()]
        program = [b for b in new if b[1] == b[0]]
        self.assertEqual(len(program), 1)
        self.assertEqual(program[0][2], 0x47)
        record = program[0][0] + 0x10       # the image follows the prefix
        self.assertEqual(after.records[0]["seg"], record)
        self.assertEqual(after.chain(), [("Tavrik", 0xC1)])
        self.assertEqual(after.vectors[9][0], record)
        self.assertEqual((removed, removed_code), ("Tavrik uninstalled\n", 0))
        self.assertEqual(gone.vectors[9], before.vectors[9])
        self.assertEqual(gone.owned(), before.owned())  # environment and program freed
        self.assertEqual(gone.vectors[0x66], (0, 0))

    def test_device_driver(self):
        (loaded, code), (after, _), (removed, removed_code), (again, again_code) = Session(
            ["DEVLOAD C:\\TAVRIK.EXE /K", "SHOW", "TAVRIK /U", "TAVRIK"])
        lines = loaded.splitlines()
        self.assertEqual(lines[-1], "STATUS 0100 BREAK 0038:0000")  # 56 paragraphs kept
        self.assertEqual(lines[:-1][4:], banner("K", "device driver"))
        after = Show(after)
        self.assertEqual(after.chain(), [("Tavrik", 0x41)])
        device = after.records[0]["seg"] - 0x37           # the record follows the 0x370 bytes
        self.assertEqual(after.vectors[9][0], device)
        self.assertEqual((removed, removed_code),
                         ("Device driver cannot be uninstalled; /U failed\n", 1))
        self.assertEqual((again, again_code), ("Tavrik is already installed\n", 1))

    def test_device_driver_command_lines(self):
        cases = [  # (line after DEVICE=, DEVLOAD's last line, first banner option line)
            ("C:\\TAVRIK.EXE", "STATUS 0100 BREAK 0038:0000", "Right Ctrl"),
            ("C:\\TAVRIK.EXE   /k", "STATUS 0100 BREAK 0038:0000", "Left Shift+Right Shift"),
            ("C:\\TAVRIK.EXE /X", "STATUS 0100 BREAK 0000:0000", None),
        ]
        for line, last, keys in cases:
            with self.subTest(line=line):
                (text, code), (show, _) = Session(["DEVLOAD " + line, "SHOW"])
                self.assertEqual(text.splitlines()[-1], last)
                if keys is None:
                    self.assertEqual(text.splitlines()[0], "Invalid command line")
                    self.assertEqual(code, 1)
                    self.assertEqual(Show(show).records, [])
                else:
                    self.assertIn(keys, text)

    def test_command_line_errors(self):
        cases = [("TAVRIK /U", "Tavrik is not installed; /U failed"),
                 ("TAVRIK /X", "Invalid command line"),
                 ("TAVRIK /k/x", "Invalid command line"),
                 ("TAVRIK /U /X", "Invalid command line"),
                 ("TAVRIK /", "Invalid command line")]
        results = Session([c for c, _ in cases] + ["SHOW"])
        for (command, message), (text, code) in zip(cases, results):
            self.assertEqual((command, text, code), (command, message + "\n", 1))
        self.assertEqual(Show(results[-1][0]).records, [])

    def test_insufficient_memory_leaves_nothing_taken(self):
        # 0x140 free paragraphs: enough to load Tavrik, too few left after it
        # has shrunk for the 55-paragraph stealth block
        _, (before, _), (text, code), (after, _), (tsr, tsr_code) = Session(
            ["EATMEM 140", "SHOW", "TAVRIK", "SHOW", "TAVRIK /N"])
        self.assertEqual((text, code), ("Insufficient memory\n", 1))
        self.assertEqual(Show(after).blocks, Show(before).blocks)
        self.assertEqual(Show(after).records, [])
        self.assertEqual(tsr_code, 0)          # a TSR program still fits

    def test_removal_refused_while_a_later_program_holds_the_keyboard_interrupt(self):
        r = Session(["TAVRIK", "KEYSTUB", "SHOW", "TAVRIK /U", "SHOW"])
        self.assertEqual(r[3], ("A program loaded later has hooked the same interrupt; "
                                "/U failed\n", 1))
        self.assertEqual(Show(r[4][0]).blocks, Show(r[2][0]).blocks)
        self.assertEqual(Show(r[4][0]).chain(), [("Tavrik", 0x01)])

    def test_another_version_installed(self):
        results = Session(["FAKEREC Tavrik 02", "TAVRIK", "TAVRIK /U", "FAKEREC /U Tavrik"])
        message = "This and currently installed versions of Tavrik are different\n"
        self.assertEqual(results[1], (message, 1))
        self.assertEqual(results[2], (message, 1))

    def test_chain_with_another_record_survives_removal_of_either(self):
        # Tavrik first, then another program; Tavrik removed first
        r = Session(["TAVRIK", "FAKEREC Other 01", "SHOW", "TAVRIK /U", "SHOW",
                       "FAKEREC /U Other", "SHOW"])
        both, left, none = Show(r[2][0]), Show(r[4][0]), Show(r[6][0])
        self.assertEqual(both.chain(), [("Tavrik", 0x01), ("Other", 0x01)])
        self.assertEqual(both.records[1]["prev"], both.records[0]["seg"])
        self.assertEqual(left.chain(), [("Other", 0x01)])
        self.assertEqual(left.vectors[0x66], (left.records[0]["seg"], 0))
        self.assertEqual(left.records[0]["prev"], 0)
        self.assertEqual(none.vectors[0x66], (0, 0))
        # the other program first; Tavrik, at the end of the chain, removed first
        r = Session(["FAKEREC Other 01", "TAVRIK /N", "SHOW", "TAVRIK /U", "SHOW",
                       "TAVRIK", "SHOW"])
        both, left, again = Show(r[2][0]), Show(r[4][0]), Show(r[6][0])
        self.assertEqual(both.chain(), [("Other", 0x01), ("Tavrik", 0xC1)])
        self.assertEqual(left.chain(), [("Other", 0x01)])
        self.assertEqual(left.records[0]["next"], 0)
        self.assertEqual(again.chain(), [("Other", 0x01), ("Tavrik", 0x01)])


if __name__ == "__main__":
    main("tavrik_test.py")
