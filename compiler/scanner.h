// The scanner: source bytes to tokens, one line at a time.
//
// Names are recognised by symbol-table lookup (keywords are symbols too, in
// both languages), literals become literal-constant symbols. The scanner
// reads the current line of the front end's line state
// (frontend/source_lines.h), which also reads and records the lines.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/source_lines.h"
#include "frontend/tokens.h"

// ---- byte classes -------------------------------------------------------

// Class of each byte 0..255 (byte 0 is never looked up); the classes are
// in frontend/tokens.h.
extern const std::array<int, 256> ByteClassTable;

// 1 for bytes that may continue a name: letters (with 128..255), digits, '_'.
extern const std::array<unsigned char, 256> NameByteTable;

// ---- scanner state ------------------------------------------------------

// Puts the scanner in its start state: the line state reset
// (ResetLineState) and an empty push-back slot.
void InitScanner();

// ---- tokens -------------------------------------------------------------

// The next token: the pushed-back one if any, else a freshly scanned one.
Token GetToken();
// Pushes one token back (a second push-back replaces the first).
void UngetToken(Token token);
// Recognises the next token from the line buffer, reading lines as needed.
Token Scanner();

// The compile error of a 0 byte in the source.
[[noreturn]] void ReportIllegalNul();

// The byte at ScanPos, advancing; a 0 byte is a compile error. Pushing a
// byte back is --ScanPos. Past the final LF (a rule that reads on after a
// line end) the line reads as further line ends, so no rule can run off the
// buffer.
inline int TakeChar() {
    const bool inside = ScanPos >= 1 && std::size_t(ScanPos) <= CurrentLineText.size();
    const int c = inside ? static_cast<unsigned char>(CurrentLineText[std::size_t(ScanPos) - 1]) : '\n';
    ++ScanPos;
    if (c == 0) [[unlikely]] ReportIllegalNul();
    return c;
}
// Takes bytes while they are blanks or tabs; returns the first other one.
int TakeNonBlank();
// The name bytes from `first` (the byte TakeChar just gave) on, as a view
// of the line that holds until the next line is read; the byte that ends
// them is pushed back. Empty when `first` cannot continue a name.
std::string_view TakeNameBytes(int first);

// Display text of a token code for syntax errors, in the chosen language.
const char* TokenDisplayName(int token_code);

// ---- literal decoding ---------------------------------------------------

// Decimal text (digits, optional fraction and exponent) to a double;
// nullopt for a text without a digit before the exponent or after its sign.
// A text shorter than 2 characters is a compile error.
std::optional<double> TextToAtom(std::string_view text);

// Decimal digits to an integer; -1 when there are more than 9.
int DigitsToInteger(std::string_view digits);

// The byte a backslash escape stands for (n t r \ " '); anything else is a
// compile error.
int DecodeEscape(int byte);

// ---- the include statement (include_statement.cpp) ----------------------

// Reads the rest of an include statement (called by the statement parser
// right after the include keyword): the file name, quoted or not, and an
// optional `as name` / `как name`. Sets IncludeName, PendingNamespace and
// PendingInclude.
void ParseIncludeStatement();
