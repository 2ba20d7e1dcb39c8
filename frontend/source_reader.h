// Reading source files a line at a time, in text mode.
//
// Text mode: a CR directly before LF is dropped and a Ctrl-Z byte (26) ends
// the file. A file that is valid UTF-8 and whose non-ASCII characters all
// exist in code page 866 is read as its CP866 transcoding (a leading UTF-8
// byte-order mark is dropped), so programs saved by a UTF-8 editor read
// exactly like their CP866 form; any other file is read byte for byte.
#pragma once

#include <string>

// Opens the regular file `name` for reading; returns a handle (0 or more)
// or -1.
int OpenSourceFile(const std::string& name);

// Reads the next line into `line`, including its LF when it has one.
// Returns false at end of file (nothing read). Lines of any length are read.
bool ReadSourceLine(int handle, std::string& line);

// Closes the file; the handle may be given out again.
void CloseSourceFile(int handle);

// File names at the host boundary. The system's texts are CP866; this host
// spells file names in UTF-8.
// The CP866 spelling of a host name: a UTF-8 name whose non-ASCII characters
// all exist in CP866 is transcoded, any other name is kept as it is.
std::string Cp866Spelling(const std::string& host_name);
// The host (UTF-8) spelling of a CP866 name.
std::string HostSpelling(const std::string& name);
