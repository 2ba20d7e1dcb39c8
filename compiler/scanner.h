// The scanner: source bytes to tokens, one line at a time.
//
// Names are recognised by symbol-table lookup (keywords are symbols too, in
// both languages), literals become literal-constant symbols. While reading
// lines the scanner records every line in SourceLineList, keeping the text
// of lines read with trace or profiling on in SourceTextStore, so that the
// executor, the tracer and the profiler can find source lines again.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/tokens.h"

// ---- byte classes -------------------------------------------------------

// Classes of ByteClassTable. Operator bytes have their token code as class;
// TK_ILLEGAL, TK_EOF and the single-byte punctuation tokens (all <= -20)
// are classes too.
enum ByteClass : int {
    CC_LETTER = -2,
    CC_DOT = -3,
    CC_DQUOTE = -4,
    CC_SQUOTE = -5,
    CC_NEWLINE = -6,
    CC_DIGIT = -7,
    CC_BLANK = -8,
    CC_NAME_BYTE = -9,
    CC_KEYWORD_BYTE = -10,
    CC_HASH = -11,
};

// Class of each byte 0..255 (byte 0 is never looked up).
extern const std::array<int, 256> ByteClassTable;

// 1 for bytes that may continue a name: letters (with 128..255), digits, '_'.
extern const std::array<unsigned char, 256> NameByteTable;

// ---- scanner state ------------------------------------------------------

// The current line, always ending in LF; the end-of-file line is the single
// byte 26.
extern std::string CurrentLineText;
// 1-based position of the next byte of CurrentLineText to scan.
extern int ScanPos;
// Lines read from the current file, and from all files together (the line
// identity used in IL and in SourceLineList).
extern int FileLineNo;
extern int RunningLineNo;
// Handle of the file being read (frontend/source_reader.h).
extern int CurrentFileHandle;
// Set by an include statement; the file is switched at the next line end.
extern bool PendingInclude;

// Option flags set by with / without; per file (saved and restored around
// includes). Before the main file: type checking and warnings on.
extern bool WarningsOn;
extern bool TraceOn;
extern bool TypeCheckOn;
extern bool ProfileTimeOn;
extern bool ProfileOn;

// Puts the scanner in its start state: empty line buffer, scan position 1,
// line counters 0, empty push-back slot, empty line list and text store,
// the option flags at their start values.
void InitScanner();

// ---- tokens -------------------------------------------------------------

// The next token: the pushed-back one if any, else a freshly scanned one.
Token GetToken();
// Pushes one token back (a second push-back replaces the first).
void UngetToken(Token token);
// Recognises the next token from the line buffer, reading lines as needed.
Token Scanner();

// The byte at ScanPos, advancing; a 0 byte is a compile error. Pushing a
// byte back is --ScanPos.
int TakeChar();
// Takes bytes while they are blanks or tabs; returns the first other one.
int TakeNonBlank();
// The name bytes from `first` (already taken) on; the byte that ends them
// is pushed back. Empty when `first` cannot continue a name.
std::string TakeNameBytes(int first);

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

// ---- lines --------------------------------------------------------------

// Reads the next line of the current file into CurrentLineText (the
// end-of-file line at end of file) and notes it.
void LoadNextLine();

// Adds the line just read to SourceLineList.
void NoteSourceLine();

// Ends the current file (file scope, close). Returns 1 when an including
// file resumes (the caller then calls LoadNextLine), 0 when the main file
// has ended.
int PopIncludeFile();

// One source line: where its text is kept (0 = not kept), its line number
// in its file, its file number, and option bits 1 trace, 2 profile_time,
// 4 profile as they stood when it was read.
struct SourceLineRecord {
    int text;
    int line;
    int file;
    int options;
};

// A record followed by `repeat` further lines of the same file (line
// numbers line+1 .. line+repeat), without kept text and with the same
// option bits.
struct SourceLineEntry {
    SourceLineRecord record;
    int repeat;
};

// Every line read, compressed; the k-th line of the expanded list is the
// line with RunningLineNo k.
extern std::vector<SourceLineEntry> SourceLineList;

// Chunks of kept line text. A kept line is its bytes with the final LF
// replaced by NUL, preceded by 4 zero bytes (the profiler's counter) when
// profiling was on. A text position is offset + 10000 * (chunk index - 1),
// both counted from 1. A line longer than a chunk gets a chunk of its own,
// as long as the line.
struct TextStore {
    static constexpr int ChunkSize = 10000;
    std::vector<std::unique_ptr<unsigned char[]>> chunks;
    int next_free = ChunkSize;  // the first store opens a chunk
};
extern TextStore SourceTextStore;

// Copies `text` into SourceTextStore and returns its text position.
int StoreLineText(std::string_view text);

// The bytes kept at a text position (> 0).
unsigned char* SourceTextAt(int position);
