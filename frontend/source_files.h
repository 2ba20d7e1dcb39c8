// Source files of a program: the main file and every file it includes.
//
// Completes and opens the main file (default extension, PATH search), reads
// the text of an include statement, searches the include path, skips files
// that are already part of the program and keeps the nesting and file-count
// limits. Switching the scanner to an included file happens at a line end
// (OpenIncludeFile, called by the scanner); returning from it is
// PopIncludeFile, called by the parser at the end of a file. The include
// statement's text is read by the scanner (ParseIncludeStatement).
//
// File handles are the small integers of the source reader
// (frontend/source_reader.h); -1 means "not opened".
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"  // InstallDir, MainFileDir

// File names in file-number order: file number k is SourceFileNames[k - 1].
// The main file is number 1. Each stored name is the one that opened the
// file (the main file's name with the default extension added, or its full
// path when found along PATH; an included file's search path), in CP866
// like every text the system shows.
extern std::vector<std::string> SourceFileNames;

// Number of the file being scanned (1 = the main file).
extern int ActiveFileIndex;

// The name written in the include statement being processed; replaced by
// the path that opened the file.
extern std::string IncludeName;

// 0, or the symbol number of the namespace given with as / как.
extern int PendingNamespace;

// The state of a suspended file, saved when one of its lines includes
// another file and restored by PopIncludeFile when that file ends.
struct IncludeFrame {
    int file_number;
    int file_line_no;
    int file_handle;
    int file_start_symbol;
    bool warnings_on;
    bool trace_on;
    bool type_check_on;
    bool profile_time_on;
    bool profile_on;
};

// One frame per suspended file, innermost last.
extern std::vector<IncludeFrame> IncludeStack;

inline constexpr int MaxIncludeDepth = 30;
inline constexpr int MaxFileNumber = 256;

// Completes `typed_name` (the main file as given on the command line or at
// the prompt) with DefaultExtension (platform/host.h) when it has no extension, makes it
// file 1 and opens it with OpenOnPath; when that finds nothing, a name
// without an extension is opened as given (a script run by its #! line),
// without the PATH search. On success also sets MainFileDir.
// Returns the file handle, or -1 when the file cannot be opened (the caller
// then reports it with SourceFileNames[0]).
int ResolveMainFile(const std::string& typed_name);

// Opens `name` for reading; when that fails and the name has no directory
// part, tries each directory of PATH (':'-separated) and on success makes
// the full path file 1's name. Returns the handle or -1.
int OpenOnPath(const std::string& name);

// Called by the scanner at the end of the line holding an include
// statement: does nothing when a file of the same short name is already part
// of the program (binding the pending namespace to it), else opens the file,
// pushes the current file's state and makes the new file current.
void OpenIncludeFile();

// Ends the current file (file scope, close). Returns 1 when an including
// file resumes (the caller then calls LoadNextLine), 0 when the main file
// has ended.
int PopIncludeFile();

// Searches for IncludeName: an absolute name as it is; a relative one in
// MainFileDir, the VLINC directories and InstallDir/include. Returns the
// handle and sets IncludeName to the path that opened; reports a compile
// error when the file is found nowhere.
int FindIncludeFile();

// File names compared with ASCII letters case-folded; Cyrillic exactly.
bool SameFileName(const std::string& a, const std::string& b);
int UpperAscii(int c);

// Forgets every file name, open include and pending include (start-up).
void ResetSourceFiles();
