// The host side of the file services: file names, the console device,
// byte-range locks, directory listings and the current directory. Streams
// themselves are the C library's buffered streams; these calls cover what the
// C library lacks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- file names ------------------------------------------------------------------
// The system's texts, file names among them, are CP866; this host spells file
// names in UTF-8.

// The CP866 spelling of a host name: a UTF-8 name whose non-ASCII characters
// all exist in CP866 is transcoded, any other name is kept as it is.
std::string Cp866Spelling(const std::string& host_name);
// The host (UTF-8) spelling of a CP866 name.
std::string HostSpelling(const std::string& name);
// True when the name holds a byte above 127, so that its two spellings differ.
bool HasNonAscii(const std::string& name);

// True when something (a file, a directory, ...) exists under `name`.
bool name_exists(const std::string& name);

// What `name` names, symbolic links followed, found without opening it
// (opening a FIFO for reading waits for a writer).
enum class NameKind {
    Nothing,      // no such name, or a link to nothing
    RegularFile,
    Other,        // a directory, FIFO, device or socket
};
NameKind name_kind(const std::string& name);

// ---- streams -------------------------------------------------------------------

// A buffered stream on a named file for a C open mode, or nullptr. A
// directory does not open, in any mode.
std::FILE* open_file_stream(const std::string& name, const char* mode);
// True when the stream reads or writes a regular file (not a device, pipe
// or terminal).
bool is_regular_file(std::FILE* stream);

// A stream for writing a file `name` afresh, as open mode "w" does (created,
// or emptied when it is a file already), except that a symbolic link in its
// place is not followed: the link is removed and a new file made under the
// name. nullptr when that cannot be done. (The trace file, kept open.)
std::FILE* create_unlinked_stream(const std::string& name);

// A stream for a report file (vn.err, vn.pro): written under a temporary
// name beside `name` (created anew, never through a link) and renamed to
// `name` by close_report_stream, so that a reader finds the old file or the
// whole new one, and a link in the name's place is replaced, not followed.
// Its text goes out as the host's (platform/host_text.h). The immediate
// end is held while it is open (platform/signals.h). nullptr when it cannot
// be created.
std::FILE* create_report_stream(const std::string& name);
// Closes `stream`; a stream of create_report_stream then takes its name.
// False when its last bytes could not be written or it could not be renamed.
bool close_report_stream(std::FILE* stream);
// Closes every report stream still open (the end of the run).
void close_report_streams();
// The host's part of a report stream: a new file beside `name` under the
// process's own temporary name (stored in `temporary`), created anew and
// never through a link, its text going out as the host's; nullptr when
// `name` cannot take a report or the file cannot be made. And moving a
// whole file over another name.
std::FILE* create_report_temporary(const std::string& name, std::string& temporary);
bool replace_file(const std::string& from, const std::string& to);

// A stream on the console device for a C open mode: the controlling
// terminal, or without one a duplicate of standard input (read modes) or
// standard error (write modes). nullptr when neither can be had.
std::FILE* open_console_device(const char* mode);

// Asks, without waiting, for a lock on `length` bytes from `first` of the
// stream's file (exclusive when the stream may write, shared otherwise).
// True when it was granted. The lock lasts until this stream unlocks the
// range or is closed; a stream opened on the file anew, in this process or
// another, is kept out.
bool lock_byte_range(std::FILE* stream, std::uint64_t first, std::uint64_t length);
// Releases such a range.
void unlock_byte_range(std::FILE* stream, std::uint64_t first, std::uint64_t length);

// One entry of a directory listing, with the last-write time broken down in
// local time (seconds rounded down to even, as the packed DOS form keeps them).
struct DirectoryEntry {
    std::string name;
    bool read_only, hidden, system, volume, directory, archive;
    std::uint64_t size;
    int year, month, day, hour, minute, second;
};

// Lists `name`: a directory gives its entries, a file gives itself, and a
// last part holding '*' or '?' gives the matching entries of its directory
// (letters compared without regard to case; "*.*" matches every name).
// False when nothing could be listed. Names holding a zero byte name nothing.
bool list_directory(const std::string& name, std::vector<DirectoryEntry>& entries);

// The current directory, or false when it does not fit in `limit` bytes
// (terminator included) or is unavailable.
bool current_directory(std::string& out, std::size_t limit);
bool change_directory(const std::string& name);
