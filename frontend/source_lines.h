// The line state of the front end: the line being scanned and its position,
// the line counters, the file being read, the with / without option flags,
// and the record of every source line read.
//
// While reading lines the front end records every line in SourceLineList,
// keeping the text of lines read with trace or profiling on in
// SourceTextStore, so that the executor, the tracer and the profiler can find
// source lines again.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- the current line ---------------------------------------------------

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

// Puts the line state in its start state: empty line buffer, scan position
// 1, line counters 0, no file open, no include pending, empty line list and
// text store, the option flags at their start values.
void ResetLineState();

// Reads the next line of the current file into CurrentLineText (the
// end-of-file line at end of file) and notes it.
void LoadNextLine();

// Adds the line just read to SourceLineList.
void NoteSourceLine();

// ---- the lines read -----------------------------------------------------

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
