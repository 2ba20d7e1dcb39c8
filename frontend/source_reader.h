// Reading source files a line at a time, through the run-time library's
// file services (runtime/files.h) in text mode "r", as a program reads its
// own files.
//
// Text mode: every CR is dropped and a Ctrl-Z byte (26) ends the file. A
// file that is well-formed UTF-8 with some non-ASCII character is read as
// its CP866 transcoding (a leading UTF-8 byte-order mark is dropped), so
// programs saved by a UTF-8 editor read exactly like their CP866 form; a
// character that code page 866 lacks reads as '?' and is noted unless it is
// in a comment. Any other file is read byte for byte.
//
// Only one source file holds a slot of the file table at a time: opening
// another one notes where the open one stopped and closes it, and reading a
// file set aside opens it again there. So thirty nested includes fit in the
// table's 22 free slots, and a running program finds all of them free.
#pragma once

#include <string>

// Opens the regular file `name` (CP866, tried in its host spelling too) for
// reading; returns a handle (0 or more) or -1. A name longer than open()
// accepts does not open.
int OpenSourceFile(const std::string& name);

// Reads the next line into `line`, including its LF when it has one.
// Returns false at end of file (nothing read). Lines of any length are read.
// A file set aside that can no longer be opened is a compile error. When
// `lacking` is given it is set to the position in the line of the first
// character outside a comment that code page 866 lacks, npos when none.
bool ReadSourceLine(int handle, std::string& line, std::size_t* lacking = nullptr);

// Closes the file; the handle may be given out again.
void CloseSourceFile(int handle);
