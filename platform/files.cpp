// Host file services on Linux: UTF-8 file names, /dev/tty for the console
// device, open-file-description locks for byte ranges, readdir with fnmatch
// for directory listings.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/host_text.h"

// ---- file names ------------------------------------------------------------------

std::string Cp866Spelling(const std::string& host_name) {
    std::string name;
    // The conversion goes into a separate string, so when it fails the untouched host name can
    // still be returned.
    return append_cp866(name, host_name) ? name : host_name;
}

std::string HostSpelling(const std::string& name) {
    std::string host;
    append_utf8(host, name);
    return host;
}

bool HasNonAscii(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

bool name_exists(const std::string& name) {
    struct stat st;
    // c_str() ends at the first zero byte, so "a\0b" would be looked up as "a"; such names are
    // refused first. lstat does not follow a link, so a link to nothing still counts as existing.
    return name.find('\0') == std::string::npos && lstat(name.c_str(), &st) == 0;
}

NameKind name_kind(const std::string& name) {
    struct stat st;
    if (name.find('\0') != std::string::npos || stat(name.c_str(), &st) != 0) return NameKind::Nothing;
    return S_ISREG(st.st_mode) ? NameKind::RegularFile : NameKind::Other;
}

// ---- streams -------------------------------------------------------------------

std::FILE* open_file_stream(const std::string& name, const char* mode) {
    std::FILE* stream = std::fopen(name.c_str(), mode);
    struct stat st;
    // On Linux fopen with "r" succeeds on a directory and only the reads fail, so the type is
    // checked on the opened stream.
    if (stream && fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

bool is_regular_file(std::FILE* stream) {
    struct stat st;
    return fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode);
}

std::FILE* create_unlinked_stream(const std::string& name) {
    if (name.find('\0') != std::string::npos) return nullptr;
    constexpr int Create = O_WRONLY | O_CREAT | O_NOFOLLOW;
    // O_NOFOLLOW guards only the last part of the name; links among its directories are still
    // followed.
    int fd = open(name.c_str(), Create | O_TRUNC, 0666);
    // ELOOP: a link stands in the name's place. O_EXCL keeps a link planted
    // again after the unlink from being followed.
    if (fd < 0 && errno == ELOOP && unlink(name.c_str()) == 0) fd = open(name.c_str(), Create | O_EXCL, 0666);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "w");
    // fdopen takes over the descriptor only when it succeeds; after a failure it would leak
    // without this close.
    if (!stream) close(fd);
    return host_text_stream(stream);
}

std::FILE* create_report_temporary(const std::string& name, std::string& temporary) {
    struct stat st;
    // A directory, or a link to one, is refused before anything is written, not at the final
    // rename.
    if (name.find('\0') != std::string::npos || (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return nullptr;
    // The process's own temporary name; O_EXCL creates it anew, so a file or
    // link left there (an earlier run killed while writing) goes first.
    temporary = name + "." + std::to_string(getpid()) + ".tmp";
    constexpr int Create = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = open(temporary.c_str(), Create, 0666);
    if (fd < 0 && errno == EEXIST && unlink(temporary.c_str()) == 0) fd = open(temporary.c_str(), Create, 0666);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "w");
    if (!stream) close(fd);
    stream = stream ? host_text_stream(stream) : nullptr;
    // With no stream to write and later rename it, the new file would be left behind.
    if (!stream) unlink(temporary.c_str());
    return stream;
}

// rename works only within one file system, which is why the temporary name lies beside the final
// one.
bool replace_file(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

std::FILE* open_console_device(const char* mode) {
    if (std::FILE* tty = std::fopen("/dev/tty", mode)) return tty;
    // "r" and "rb" get standard input; "r+", "w" and "a" get standard error. The descriptor is
    // duplicated so that closing the stream leaves the standard one open.
    int fd = dup(mode[0] == 'r' && !std::strchr(mode, '+') ? STDIN_FILENO : STDERR_FILENO);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, mode);
    if (!stream) close(fd);
    return stream;
}

// ---- byte-range locks ------------------------------------------------------------
// Open-file-description locks belong to the handle that took them: closing
// another handle of the same file leaves them in place (process-wide record
// locks would all go), and a second handle in the same program is kept out.

static bool set_lock(std::FILE* stream, short type, std::uint64_t first, std::uint64_t length) {
    // Buffered writes must reach the file before the lock changes: after an unlock another holder
    // could otherwise read the range without them.
    std::fflush(stream);
    // The empty initializer also zeroes l_pid, which the open-file-description lock commands
    // require.
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(first);
    // To fcntl a length of 0 means everything from the start offset to the end of the file,
    // however far it grows.
    lock.l_len = off_t(length);
    return fcntl(fileno(stream), F_OFD_SETLK, &lock) == 0;
}

bool lock_byte_range(std::FILE* stream, std::uint64_t first, std::uint64_t length) {
    int flags = fcntl(fileno(stream), F_GETFL);
    // fcntl refuses an exclusive lock on a descriptor not open for writing, so a read-only stream
    // asks for a shared one.
    bool writable = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    return set_lock(stream, writable ? F_WRLCK : F_RDLCK, first, length);
}

void unlock_byte_range(std::FILE* stream, std::uint64_t first, std::uint64_t length) {
    set_lock(stream, F_UNLCK, first, length);
}

// ---- directory listings ----------------------------------------------------------

static bool describe(const std::string& path, std::string name, DirectoryEntry& entry) {
    struct stat st;
    // A link is described by its target; lstat steps in when the target is missing, so a dangling
    // link is still listed.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return false;
    // Clears the flags that are not set below: system, volume and archive stay false.
    entry = DirectoryEntry{};
    // ".profile" is hidden, while "." and ".." are not. This must come before the name is moved
    // away.
    entry.hidden = name.size() > 1 && name[0] == '.' && name != "..";
    entry.name = std::move(name);
    entry.directory = S_ISDIR(st.st_mode);
    // Looks at the owner's write bit alone, whoever runs the program.
    entry.read_only = (st.st_mode & S_IWUSR) == 0;
    entry.size = entry.directory ? 0 : std::uint64_t(st.st_size);
    struct tm local;
    time_t mtime = st.st_mtime;
    localtime_r(&mtime, &local);
    entry.year = local.tm_year + 1900;
    entry.month = local.tm_mon + 1;
    entry.day = local.tm_mday;
    entry.hour = local.tm_hour;
    entry.minute = local.tm_min;
    // An odd 37 becomes 37 / 2 * 2 = 36.
    entry.second = local.tm_sec / 2 * 2;
    return true;
}

// Entries of `directory` whose names match `pattern` (every entry when empty).
static bool list_matching(const std::string& directory, const std::string& pattern,
                          std::vector<DirectoryEntry>& entries) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
    if (!dir) return false;
    // Keeps "/" from becoming "//". back() needs a non-empty name, which list_directory ensures.
    std::string prefix = directory.back() == '/' ? directory : directory + '/';
    while (dirent* d = readdir(dir.get())) {
        // Without FNM_PERIOD a leading '*' also matches names that start with a dot, "." and ".."
        // among them.
        if (!pattern.empty() && fnmatch(pattern.c_str(), d->d_name, FNM_CASEFOLD) != 0) continue;
        DirectoryEntry entry;
        // An entry deleted since readdir returned it is skipped and the listing goes on.
        if (describe(prefix + d->d_name, d->d_name, entry)) entries.push_back(std::move(entry));
    }
    return true;
}

bool list_directory(const std::string& name, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    std::size_t slash = name.find_last_of('/');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.find_first_of("*?") != std::string::npos) {
        std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
        // fnmatch would demand a real dot and miss a name such as "Makefile".
        if (last == "*.*") last = "*";
        // A pattern that matches nothing counts as a failure.
        return list_matching(directory, last, entries) && !entries.empty();
    }
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return list_matching(name, "", entries);
    DirectoryEntry entry;
    // The entry carries only the last part: "src/a.c" is listed as "a.c".
    if (!describe(name, last, entry)) return false;
    entries.push_back(std::move(entry));
    return true;
}

// ---- the current directory ----------------------------------------------------------

bool current_directory(std::string& out, std::size_t limit) {
    // getcwd fails when the path and its terminator exceed the limit, and `out` then keeps its old
    // value.
    std::string buffer(limit, '\0');
    if (!getcwd(buffer.data(), limit)) return false;
    // Copying through c_str() drops the unused zero bytes after the path.
    out.assign(buffer.c_str());
    return true;
}

bool change_directory(const std::string& name) {
    return name.find('\0') == std::string::npos && chdir(name.c_str()) == 0;
}
