// Host file services on Windows: names in their bytes (the console and the
// file functions both in the OEM code page), CON for the console device,
// LockFileEx for byte ranges, FindFirstFileA for directory listings.
#include "platform/files.h"

#include <io.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

// ---- file names ------------------------------------------------------------------
// The file functions take names in the OEM code page (866 on a Russian
// system), so a name has one spelling.

std::string Cp866Spelling(const std::string& host_name) { return host_name; }
std::string HostSpelling(const std::string& name) { return name; }

bool HasNonAscii(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

namespace {

// Names go to the file functions in the OEM code page from the start.
const bool OemFileNames = (SetFileApisToOEM(), true);

DWORD AttributesOf(const std::string& name) {
    if (name.find('\0') != std::string::npos) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesA(name.c_str());
}

HANDLE HandleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

}  // namespace

bool name_exists(const std::string& name) { return AttributesOf(name) != INVALID_FILE_ATTRIBUTES; }

NameKind name_kind(const std::string& name) {
    DWORD attributes = AttributesOf(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return NameKind::Nothing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? NameKind::Other : NameKind::RegularFile;
}

// ---- streams -------------------------------------------------------------------

// A text file opened only for reading is read as bytes: the run time's own
// text rules drop its carriage returns and stop at byte 26 as the C
// library's text mode would, while where() and seek() keep counting bytes
// (the C library's text-mode ftell is wrong on lines that end in LF alone).
std::FILE* open_file_stream(const std::string& name, const char* mode) {
    if (name_kind(name) == NameKind::Other) return nullptr;
    return std::fopen(name.c_str(), std::strcmp(mode, "r") == 0 ? "rb" : mode);
}

bool is_regular_file(std::FILE* stream) { return GetFileType(HandleOf(stream)) == FILE_TYPE_DISK; }

// Report files hold their bytes as the run writes them (the trace file's
// records end in CR LF of their own), as on every host.
std::FILE* create_unlinked_stream(const std::string& name) {
    if (name.find('\0') != std::string::npos || name_kind(name) == NameKind::Other) return nullptr;
    return std::fopen(name.c_str(), "wb");
}

std::FILE* create_report_temporary(const std::string& name, std::string& temporary) {
    if (name.find('\0') != std::string::npos || name_kind(name) == NameKind::Other) return nullptr;
    temporary = name + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    return std::fopen(temporary.c_str(), "wb");
}

bool replace_file(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::FILE* open_console_device(const char* mode) {
    const bool reads = mode[0] == 'r' && !std::strchr(mode, '+');
    if (std::FILE* console = std::fopen(reads ? "CONIN$" : "CONOUT$", mode)) return console;
    int fd = _dup(reads ? 0 : 2);
    if (fd < 0) return nullptr;
    std::FILE* stream = _fdopen(fd, mode);
    if (!stream) _close(fd);
    return stream;
}

// ---- byte-range locks ------------------------------------------------------------
// Locks belong to the handle that took them, so a second handle on the same
// file, in this program or another, is kept out.

bool lock_byte_range(std::FILE* stream, std::uint64_t first, std::uint64_t length) {
    std::fflush(stream);
    OVERLAPPED at{};
    at.Offset = DWORD(first);
    at.OffsetHigh = DWORD(first >> 32);
    // A stream that may write takes the range for itself alone.
    const bool writable = (stream->_flag & (_IOWRT | _IORW)) != 0;
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (writable ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(HandleOf(stream), flags, 0, DWORD(length), DWORD(length >> 32), &at) != 0;
}

void unlock_byte_range(std::FILE* stream, std::uint64_t first, std::uint64_t length) {
    std::fflush(stream);
    OVERLAPPED at{};
    at.Offset = DWORD(first);
    at.OffsetHigh = DWORD(first >> 32);
    UnlockFileEx(HandleOf(stream), 0, DWORD(length), DWORD(length >> 32), &at);
}

// ---- directory listings ----------------------------------------------------------

namespace {

void Describe(const WIN32_FIND_DATAA& found, DirectoryEntry& entry) {
    entry = DirectoryEntry{};
    entry.name = found.cFileName;
    const DWORD a = found.dwFileAttributes;
    entry.read_only = a & FILE_ATTRIBUTE_READONLY;
    entry.hidden = a & FILE_ATTRIBUTE_HIDDEN;
    entry.system = a & FILE_ATTRIBUTE_SYSTEM;
    entry.directory = a & FILE_ATTRIBUTE_DIRECTORY;
    entry.archive = a & FILE_ATTRIBUTE_ARCHIVE;
    entry.size = entry.directory ? 0 : (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    FILETIME local;
    SYSTEMTIME t;
    FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &t);
    entry.year = t.wYear;
    entry.month = t.wMonth;
    entry.day = t.wDay;
    entry.hour = t.wHour;
    entry.minute = t.wMinute;
    entry.second = t.wSecond / 2 * 2;
}

bool ListMatching(const std::string& pattern, std::vector<DirectoryEntry>& entries) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        DirectoryEntry entry;
        Describe(found, entry);
        entries.push_back(std::move(entry));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

}  // namespace

bool list_directory(const std::string& name, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    std::size_t cut = name.find_last_of("\\/:");
    std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (last.find_first_of("*?") != std::string::npos) return ListMatching(name, entries) && !entries.empty();
    DWORD attributes = AttributesOf(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        const char end = name.back();
        return ListMatching(name + (end == '\\' || end == '/' || end == ':' ? "*" : "\\*"), entries);
    }
    return ListMatching(name, entries);
}

// ---- the current directory ----------------------------------------------------------

bool current_directory(std::string& out, std::size_t limit) {
    std::string buffer(limit, '\0');
    DWORD n = GetCurrentDirectoryA(DWORD(limit), buffer.data());
    if (n == 0 || n >= limit) return false;
    out.assign(buffer.c_str());
    return true;
}

bool change_directory(const std::string& name) {
    return name.find('\0') == std::string::npos && SetCurrentDirectoryA(name.c_str());
}
