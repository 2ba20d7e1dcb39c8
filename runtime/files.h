// The table of open files and the built-in file and text I/O: open, close,
// getc, gets, puts, the file services reached by machine code, and the
// conversion of character-string arguments to bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "objects/object.h"

// ---- the file table ----------------------------------------------------------

// `access` bits; 0 marks a free slot.
inline constexpr int ACCESS_READ = 1;
inline constexpr int ACCESS_WRITE = 2;
inline constexpr int ACCESS_APPEND = 4;
inline constexpr int ACCESS_EITHER = ACCESS_READ | ACCESS_WRITE;

struct FileSlot {
    std::FILE* stream;
    int access;
    // Text-mode reading drops carriage returns and ends at byte 26.
    bool text;
};

inline constexpr int FILE_TABLE_SIZE = 25;
// Slots 0, 1, 2 start as standard input, output and error.
extern FileSlot FileTable[FILE_TABLE_SIZE];
// Set once a file named "con" has been opened; never cleared.
extern bool ConsoleDeviceOpened;

// Puts standard input, output and error back into slots 0 to 2, closes
// every other open slot and empties the caches (back-end start; tests).
void InitFileTable();

// A checked file number: a sequence or a number outside 0..24 fails.
int CheckFileNumber(object file);
// The slot of a checked file number whose access shares a bit with `need`;
// a free slot or the wrong access fails.
FileSlot& GetFileSlot(object file, int need);
// The write-cached slot for `file` (the one printf and print write through).
FileSlot& WritableSlot(object file);

// ---- writing and the console ----------------------------------------------------
// All console traffic of the file and formatting services passes through
// these; the console layer defines them (runtime/console.cpp).

// Writes bytes to a stream; standard output and standard error are the
// console's. False when the stream took fewer bytes (a write error).
bool WriteStream(std::FILE* stream, const char* bytes, std::size_t n);
void ConsoleWrite(const char* bytes, std::size_t n);  // to the console screen directly
int ConsoleColumns();   // of the active screen
int ConsoleRows();
int ConsoleWaitKey();   // waits for one key
void ConsoleClear();

// ---- the program's output ---------------------------------------------------------
// A write, flush or close of a file the program writes to that fails is a
// run-time error naming the file number ("can't write to file number 3");
// the failed file's slot is freed, and standard output's unwritten bytes
// are dropped. A broken pipe on standard output (SIGPIPE ignored) ends the
// run quietly with exit code 1, as the signal would end it.

// WriteStream for the program's output to a stream of the file table.
void WriteFile(std::FILE* stream, const char* bytes, std::size_t n);
// Flushes every file the program opened for writing (the end of the run;
// standard output is FlushStandardOutput's).
void FlushFiles();
// Writes out what every stream the program writes to holds, errors
// ignored and without taking the streams' locks: the immediate end's, while
// the program's thread is stopped in a signal handler.
void WriteOutFilesAtOnce();
// Flushes standard output as the process ends; on failure writes the
// message to standard error (not for a broken pipe) and returns false.
bool FlushStandardOutput();

// ---- character strings -----------------------------------------------------------

// The byte an atom stands for: its value modulo 256, atoms truncated
// toward zero first.
unsigned char ByteOf(object x);
// Converts elements first..first+count-1 (1-based) of `s` to bytes at `out`;
// an element that is a sequence fails with "sequence found inside character string".
void ConvertBytes(const SequenceBlock* s, std::int32_t first, std::int32_t count, char* out);
// The whole character string `s` (a sequence) as bytes.
std::string CharacterString(object s);
// Bytes as a new sequence of integers 0..255.
object BytesToSequence(const char* bytes, std::size_t n);
// A whole number as an integer object, or as an atom above INTEGER_MAX.
object WholeNumber(std::int64_t n);

// ---- built-in routines ------------------------------------------------------------

// The longest name open() takes (in bytes as the program gives it).
inline constexpr std::size_t MAX_FILE_NAME = 254;

// A file number, or -1. A name with Cyrillic letters opens an existing file
// under its CP866 spelling or else its UTF-8 one; a file that "w" or "a"
// creates gets the UTF-8 spelling.
object OpenFile(object name, object mode);
// A file number for writing a report file `name` afresh, as OpenFile(name,
// "w") gives, except that a symbolic link in its place is not followed; -1
// when it cannot be created.
object CreateReportFile(const std::string& name);
// True when the file that OpenFile(name, "r") would read is a regular file,
// told by its name without opening it: the source reader refuses anything
// else before a FIFO could make it wait.
bool NamesRegularFile(const std::string& name);
void CloseFile(object file);
object GetChar(object file);                // 0..255, or -1 at end of file
object GetLine(object file);                // the line with its line feed, or -1
// GetLine's bytes put into `line` (emptied first) without making a
// sequence; false at end of file.
bool GetLineBytes(object file, std::string& line);
void PutText(object file, object x);        // an atom as one byte, or a character string

// ---- file services reached by machine code ---------------------------------------
// Each takes the argument as the calling library routine passes it and
// returns a new reference.

object machine_seek(object argument);         // 19: {file number, position} -> 0 or -1
object machine_where(object file);            // 20: the byte position
object machine_dir(object name);              // 22: the entries of 9 fields, or -1
object machine_current_dir();                 // 23: the current directory
object machine_flush(object file);            // 60: flushes; 1
object machine_lock_file(object argument);    // 61: {file number, lock type, range} -> 1 or 0
object machine_unlock_file(object argument);  // 62: {file number, range} -> 1
object machine_chdir(object name);            // 63: 1, or 0 on failure

// ---- the executor's entry points ----------------------------------------------
void rt_puts(object file, object text);               // PUTS
object rt_gets(object file);                          // GETS: a line, or -1 at end of file
object rt_getc(object file);                          // GETC: a byte, or -1; the console for file 0
object rt_open(object name, object mode);             // OPEN: file number, or -1
void rt_close(object file);                           // CLOSE
