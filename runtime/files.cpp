// The file table and the built-in file and text I/O.
//
// Streams are the C library's; text mode is ours: reading a text stream
// drops carriage returns and stops at byte 26, writing passes bytes as they
// are. Standard input, output and error carry the host's text
// (platform/host_text.h); every other file keeps its bytes. Two one-entry
// caches remember the slot last read and the slot last written, so a loop of
// getc or puts on one file skips the number check.
// Names go to the host in the program's CP866 spelling or in the host's
// UTF-8 one (Spellings below); names that come from the host are given to the
// program in CP866.
#include "runtime/files.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <vector>

#include "objects/failure.h"
#include "objects/sequence_ops.h"
#include "platform/c_library.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/host_text.h"
#include "runtime/console.h"
#include "runtime/keyboard.h"
#include "runtime/machine_arguments.h"

namespace {

namespace msg {
constexpr MessagePair SequenceInString{"sequence found inside character string",
                                       "в строке текста не допускаются вложенные ряды"_cp866};
constexpr MessagePair FileNumberNotAtom{"file number must be an atom", "номер файла должен быть типа атом"_cp866};
constexpr MessagePair BadFileNumber{"bad file number (%ld)", "неверный номер файла (%ld)"_cp866};
constexpr MessagePair FileNotOpen{"file number %d is not open", "файл номер %d не открыт"_cp866};
constexpr MessagePair WrongFileMode{"wrong file mode for attempted operation",
                                    "режим файла должен отвечать предпринимаемой операции"_cp866};
constexpr MessagePair OpenModeNotSequence{"open mode must be a sequence",
                                          "режим открытия файла должен задаваться в ряде"_cp866};
constexpr MessagePair OpenNameNotSequence{"device or file name must be a sequence",
                                          "имя файла или устройства должно задаваться в ряде"_cp866};
constexpr MessagePair OpenNameTooLong{"file name for open() is too long",
                                      "имя файла, поданное в функцию open(), слишком длинное"_cp866};
constexpr MessagePair InvalidOpenMode{"invalid open mode", "неверный режим открытия файла"_cp866};
constexpr MessagePair TooManyOpenFiles{"can't open -- too many open files",
                                       "не могу открыть -- слишком много файлов уже открыто"_cp866};
constexpr MessagePair WhereNotOpen{"file must be open for where()",
                                   "перед вызовом where() должен быть открыт файл"_cp866};
constexpr MessagePair WhereFailed{"where() failed on this file", "отказ where() на данном файле"_cp866};
constexpr MessagePair SeekNotOpen{"file must be open for seek()", "перед вызовом seek() должен быть открыт файл"_cp866};
constexpr MessagePair LockRange{"3rd argument to lock_file must be a sequence of length 0 or 2",
                                "3-ий аргумент lock_file() должен быть рядом длины 0 или 2"_cp866};
constexpr MessagePair UnlockRange{"2nd argument to unlock_file must be a sequence of length 0 or 2",
                                  "2-ой аргумент unlock_file() должен быть рядом длины 0 или 2"_cp866};
constexpr MessagePair DirNameTooLong{"name for dir() is too long", "имя для dir() слишком длинное"_cp866};
constexpr MessagePair NoCurrentDirectory{"current directory not available", "текущий каталог недоступен"_cp866};
constexpr MessagePair CantWrite{"can't write to file number %d", "не могу записать в файл номер %d"_cp866};
}  // namespace msg

// The open modes: the mode as written, the C mode it opens the stream with,
// the access bits and whether the stream is in text mode.
struct OpenMode {
    const char* mode;
    const char* stream_mode;
    int access;
    bool text;
};
constexpr OpenMode OpenModes[] = {
    {"r", "r", ACCESS_READ, true},
    {"rb", "rb", ACCESS_READ, false},
    {"w", "w", ACCESS_WRITE, true},
    {"wb", "wb", ACCESS_WRITE, false},
    {"a", "a", ACCESS_WRITE | ACCESS_APPEND, true},
    {"ab", "ab", ACCESS_WRITE | ACCESS_APPEND, false},
    {"u", "r+", ACCESS_READ | ACCESS_WRITE, true},
    {"ub", "r+b", ACCESS_READ | ACCESS_WRITE, false},
};

// The one-entry caches: the file number last read from / written to. An
// integer argument equal to it hits; NO_VALUE, which no argument is, marks empty.
object ReadCacheNumber = NO_VALUE;
object WriteCacheNumber = NO_VALUE;

void EmptyCaches() { ReadCacheNumber = WriteCacheNumber = NO_VALUE; }

// Puts converts through one shared buffer, a piece of at most 1039 bytes at a time.
constexpr std::int32_t PUT_PIECE = 1039;
char PutBuffer[PUT_PIECE + 1];

// A line is gathered in this many bytes before it grows byte by byte.
constexpr std::size_t LINE_BUFFER = 1040;

// The next byte of a slot's stream under its text rules, or EOF. Byte 26 is
// pushed back so that every later read of a text stream ends there too.
// Standard input read in text mode is the host's text.
inline int ReadByte(FileSlot& slot) {
    if (slot.stream == stdin && StdinIsConsole()) return ReadConsoleChar();  // the line editor
    if (!slot.text) return getc_unlocked(slot.stream);
    const bool host = slot.stream == stdin;
    int c;
    do c = host ? read_host_char(slot.stream) : getc_unlocked(slot.stream);
    while (c == '\r');
    if (c == 26) {
        std::ungetc(c, slot.stream);
        return EOF;
    }
    return c;
}

// The tracer may be showing its own screen: reading files 0 to 2, and with
// the console device open reading any file or writing one other than the
// standard output and error, first brings the main screen back.
inline void ConsoleHandOver(const FileSlot& slot, int need) {
    const bool console_file = &slot - FileTable < 3 || ConsoleDeviceOpened;
    if (console_file && (need == ACCESS_READ || (slot.stream != stdout && slot.stream != stderr)))
        ShowMainScreen();
}

FileSlot& CachedSlot(object& cache, object file, int need) {
    FileSlot& slot = file == cache ? FileTable[file] : GetFileSlot(file, need);
    cache = object(&slot - FileTable);
    ConsoleHandOver(slot, need);
    return slot;
}
FileSlot& ReadableSlot(object file) { return CachedSlot(ReadCacheNumber, file, ACCESS_READ); }

// The inclusive byte range {first, last} of a lock request; an empty range is the whole file.
struct ByteRange {
    std::uint32_t first, last;
};
ByteRange LockRange(object range, const MessagePair& wrong_length) {
    if (!is_sequence(range)) ReportFailure(wrong_length);
    const SequenceBlock* s = sequence_block(range);
    if (s->length == 0) return {0, 4294967294u};
    if (s->length != 2) ReportFailure(wrong_length);
    return {std::uint32_t(get_machine_integer("lock_file", elements(s)[1])),
            std::uint32_t(get_machine_integer("lock_file", elements(s)[2]))};
}

// A name argument as bytes; an atom names a one-byte name.
std::string NameBytes(object name) {
    return is_sequence(name) ? CharacterString(name) : std::string(1, char(ByteOf(name)));
}

// File names at the host boundary. A program's names are CP866 like all its
// texts, but this host spells names in UTF-8: a name with Cyrillic letters
// is the file the user sees under its UTF-8 spelling. The spellings a name
// is tried in: as written, then (when it has bytes above 127 and does not
// read as UTF-8 already, as a name taken from the command line does) its
// host spelling.
std::vector<std::string> Spellings(const std::string& name) {
    if (!HasNonAscii(name) || Cp866Spelling(name) != name) return {name};
    return {name, HostSpelling(name)};
}

// The first spelling that `attempt` succeeds with.
template <typename Attempt>
bool TrySpellings(const std::string& name, Attempt attempt) {
    for (const std::string& spelling : Spellings(name))
        if (attempt(spelling)) return true;
    return false;
}

// Opens an existing file under the first spelling that names one. A mode
// that creates the file makes a missing one under the host spelling, which
// is what the user's other programs show.
std::FILE* OpenSpelled(const std::string& name, const OpenMode& how) {
    const std::vector<std::string> spellings = Spellings(name);
    const bool creates = how.mode[0] == 'w' || how.mode[0] == 'a';
    for (const std::string& spelling : spellings) {
        if (creates && spelling != spellings.back() && !name_exists(spelling)) continue;
        if (std::FILE* stream = open_file_stream(spelling, how.stream_mode)) return stream;
        if (creates) return nullptr;  // it exists under this spelling and would not open
    }
    return nullptr;
}

// The number a stream has in the file table (standard output and error
// keep theirs after their slot is closed).
int FileNumberOf(std::FILE* stream) {
    for (int n = 0; n < FILE_TABLE_SIZE; ++n)
        if (FileTable[n].access != 0 && FileTable[n].stream == stream) return n;
    return stream == stderr ? 2 : 1;
}

// A write, flush or close of `stream` failed. Its bytes can never be
// written, so they are dropped with the stream (a file's slot is freed), and
// the run's end, which flushes every file, does not meet them again. A
// broken pipe on standard output ends the run quietly, as the signal does
// when it is not ignored; anything else stops the run with a run-time error.
[[noreturn]] void WriteFailed(std::FILE* stream) {
    const bool broken_pipe = errno == EPIPE;
    const int n = FileNumberOf(stream);
    if (stream == stdout || stream == stderr) {
        __fpurge(stream);
    } else {
        close_report_stream(stream);
        FileTable[n] = FileSlot{nullptr, 0, false};
        EmptyCaches();
    }
    if (broken_pipe && stream == stdout) std::exit(1);
    ReportFailure(msg::CantWrite, n);
}

// Flushes a stream the program writes to; a failure is WriteFailed's.
void Flush(std::FILE* stream) {
    if (std::fflush(stream) != 0) WriteFailed(stream);
}

}  // namespace

FileSlot FileTable[FILE_TABLE_SIZE] = {
    {stdin, ACCESS_READ, true},
    {stdout, ACCESS_WRITE, true},
    {stderr, ACCESS_WRITE, true},
};
bool ConsoleDeviceOpened = false;

void InitFileTable() {
    EmptyCaches();
    for (int i = 3; i < FILE_TABLE_SIZE; ++i) {
        if (FileTable[i].access != 0) std::fclose(FileTable[i].stream);
        FileTable[i] = FileSlot{nullptr, 0, false};
    }
    FileTable[0] = {stdin, ACCESS_READ, true};
    FileTable[1] = {stdout, ACCESS_WRITE, true};
    FileTable[2] = {stderr, ACCESS_WRITE, true};
}

int CheckFileNumber(object file) {
    if (is_sequence(file)) ReportFailure(msg::FileNumberNotAtom);
    std::int64_t n = is_integer(file) ? file : get_machine_address("", file);
    if (n < 0 || n >= FILE_TABLE_SIZE) ReportFailure(msg::BadFileNumber, long(n));
    return int(n);
}

FileSlot& GetFileSlot(object file, int need) {
    int n = CheckFileNumber(file);
    FileSlot& slot = FileTable[n];
    if (slot.access & need) return slot;
    if (slot.access == 0) ReportFailure(msg::FileNotOpen, n);
    ReportFailure(msg::WrongFileMode);
}

FileSlot& WritableSlot(object file) { return CachedSlot(WriteCacheNumber, file, ACCESS_WRITE); }

void WriteFile(std::FILE* stream, const char* bytes, std::size_t n) {
    if (!WriteStream(stream, bytes, n)) WriteFailed(stream);
}

void FlushFiles() {
    for (const FileSlot& slot : FileTable)
        if ((slot.access & ACCESS_WRITE) && slot.stream != stdout && slot.stream != stderr) Flush(slot.stream);
}

void WriteOutFilesAtOnce() {
    for (const FileSlot& slot : FileTable)
        if (slot.access & ACCESS_WRITE) fflush_unlocked(slot.stream);
    fflush_unlocked(stdout);  // also when its slot was closed
}

bool FlushStandardOutput() {
    if (std::fflush(stdout) == 0) return true;
    if (errno != EPIPE) {
        char text[80];
        const int n = std::snprintf(text, sizeof text, msg::CantWrite.chosen(), 1);
        WriteStream(stderr, text, std::size_t(n));
        WriteStream(stderr, "\n", 1);
    }
    __fpurge(stdout);
    return false;
}

// WriteStream and the Console routines are the console layer's (runtime/console.cpp).

// ---- character strings ---------------------------------------------------------------

unsigned char ByteOf(object x) { return static_cast<unsigned char>(get_machine_integer("", x)); }

void ConvertBytes(const SequenceBlock* s, std::int32_t first, std::int32_t count, char* out) {
    const object* e = elements(s) + first;
    for (std::int32_t i = 0; i < count; ++i) {
        object x = e[i];
        if (is_integer(x)) {
            out[i] = char(x);
            continue;
        }
        if (is_sequence(x)) ReportFailure(msg::SequenceInString);
        out[i] = char(ByteOf(x));
    }
}

std::string CharacterString(object s) {
    const SequenceBlock* b = sequence_block(s);
    std::string bytes(std::size_t(b->length), '\0');
    ConvertBytes(b, 1, b->length, bytes.data());
    return bytes;
}

object BytesToSequence(const char* bytes, std::size_t n) {
    SequenceBlock* s = new_sequence(std::int32_t(n));
    object* e = elements(s) + 1;
    for (std::size_t i = 0; i < n; ++i) e[i] = static_cast<unsigned char>(bytes[i]);
    return make_sequence(s);
}

object WholeNumber(std::int64_t n) {
    return n >= INTEGER_MIN && n <= INTEGER_MAX ? object(n) : new_double(double(n));
}

// ---- built-in routines ------------------------------------------------------------------

// The lowest file number not in use, with the caches emptied for it.
static int FreeFileNumber() {
    int n = 3;
    while (n < FILE_TABLE_SIZE && FileTable[n].access != 0) ++n;
    if (n == FILE_TABLE_SIZE) ReportFailure(msg::TooManyOpenFiles);
    EmptyCaches();
    return n;
}

object OpenFile(object name, object mode) {
    if (!is_sequence(mode)) ReportFailure(msg::OpenModeNotSequence);
    if (!is_sequence(name)) ReportFailure(msg::OpenNameNotSequence);
    if (std::size_t(sequence_block(name)->length) > MAX_FILE_NAME) ReportFailure(msg::OpenNameTooLong);
    if (sequence_block(mode)->length > 3) ReportFailure(msg::InvalidOpenMode);
    const std::string mode_text = CharacterString(mode);
    const OpenMode* how = std::find_if(std::begin(OpenModes), std::end(OpenModes),
                                       [&](const OpenMode& m) { return mode_text == m.mode; });
    if (how == std::end(OpenModes)) ReportFailure(msg::InvalidOpenMode);

    int n = FreeFileNumber();
    const std::string file_name = CharacterString(name);
    // A zero byte would end the name early and open some other file.
    if (file_name.find('\0') != std::string::npos) return -1;
    std::FILE* stream;
    if (file_name.size() == 3 && strcasecmp(file_name.c_str(), "con") == 0) {
        EnsureConsole();
        ConsoleDeviceOpened = true;
        stream = open_console_device(how->stream_mode);
    } else {
        stream = OpenSpelled(file_name, *how);
    }
    if (!stream) return -1;
    FileTable[n] = FileSlot{stream, how->access, how->text};
    return n;
}

object CreateReportFile(const std::string& name) {
    int n = FreeFileNumber();
    std::FILE* stream = create_report_stream(name);
    if (!stream) return -1;
    FileTable[n] = FileSlot{stream, ACCESS_WRITE, true};
    return n;
}

bool NamesRegularFile(const std::string& name) {
    for (const std::string& spelling : Spellings(name))
        if (NameKind kind = name_kind(spelling); kind != NameKind::Nothing) return kind == NameKind::RegularFile;
    return false;
}

void CloseFile(object file) {
    EmptyCaches();
    const int n = CheckFileNumber(file);
    FileSlot& slot = FileTable[n];
    if (slot.access == 0) return;
    std::FILE* stream = slot.stream;
    slot = FileSlot{nullptr, 0, false};
    // The three standard streams stay open underneath: the rest of the run
    // (failure report, exit) still writes to them, so only the slot is freed.
    if (stream == stdin) return;
    if (stream == stdout || stream == stderr) {
        Flush(stream);
        return;
    }
    if (!close_report_stream(stream)) ReportFailure(msg::CantWrite, n);
}

object GetChar(object file) {
    int c = ReadByte(ReadableSlot(file));
    return c == EOF ? -1 : c;
}

// Appends the bytes up to and including the next line feed (or to the end
// of the file) to `line`, gathering them in pieces rather than a byte at a
// time.
static void AppendRestOfLine(FileSlot& slot, std::string& line) {
    char piece[256];
    std::size_t n = 0;
    int c = 0;
    while ((c = ReadByte(slot)) != EOF) {
        piece[n++] = char(c);
        if (c == '\n') break;
        if (n == sizeof piece) {
            line.append(piece, n);
            n = 0;
        }
    }
    line.append(piece, n);
}

// ReadByte's rules for a whole line of a text stream at once: the line is
// taken up to its line feed in one call, its CRs are dropped, and at a byte
// 26 the stream goes back to that byte (or, when it cannot seek, has it
// pushed back), so that it ends this and every later read.
static void AppendTextLine(std::FILE* stream, std::string& line) {
    static char* buffer = nullptr;  // getdelim's, kept for the next line
    static std::size_t room = 0;
    const ssize_t got = getdelim(&buffer, &room, '\n', stream);
    if (got <= 0) return;
    std::size_t n = std::size_t(got);
    if (const void* end = std::memchr(buffer, 26, n)) {
        const std::size_t kept = std::size_t(static_cast<const char*>(end) - buffer);
        if (std::fseek(stream, -long(n - kept), SEEK_CUR) != 0) std::ungetc(26, stream);
        n = kept;
    }
    const std::size_t start = line.size();
    line.append(buffer, n);
    if (std::memchr(line.data() + start, '\r', n))
        line.erase(std::remove(line.begin() + std::ptrdiff_t(start), line.end(), '\r'), line.end());
}

object GetLine(object file) {
    FileSlot& slot = ReadableSlot(file);
    char buffer[LINE_BUFFER];
    std::size_t n = 0;
    int c = 0;
    while (n < LINE_BUFFER && (c = ReadByte(slot)) != EOF) {
        buffer[n++] = char(c);
        if (c == '\n') break;
    }
    if (n == 0) return -1;
    if (n < LINE_BUFFER || buffer[n - 1] == '\n') return BytesToSequence(buffer, n);
    // A longer line: the rest is read a byte at a time up to its line feed.
    std::string line(buffer, n);
    AppendRestOfLine(slot, line);
    return BytesToSequence(line.data(), line.size());
}

bool GetLineBytes(object file, std::string& line) {
    line.clear();
    FileSlot& slot = ReadableSlot(file);
    // Standard input's text is the host's, converted a character at a time.
    if (slot.text && slot.stream != stdin) AppendTextLine(slot.stream, line);
    else AppendRestOfLine(slot, line);
    return !line.empty();
}

void PutText(object file, object x) {
    FileSlot& slot = WritableSlot(file);
    if (!is_sequence(x)) {
        char byte = char(ByteOf(x));
        WriteFile(slot.stream, &byte, 1);
        return;
    }
    const SequenceBlock* s = sequence_block(x);
    for (std::int32_t first = 1; first <= s->length; first += PUT_PIECE) {
        std::int32_t count = std::min(PUT_PIECE, s->length - first + 1);
        ConvertBytes(s, first, count, PutBuffer);
        WriteFile(slot.stream, PutBuffer, std::size_t(count));
    }
}

// ---- file services reached by machine code ------------------------------------------------

object machine_seek(object argument) {
    object file = MachineArgumentPart(19, argument, 2, 1);
    FileSlot& slot = FileTable[CheckFileNumber(file)];
    if (slot.access == 0) ReportFailure(msg::SeekNotOpen);
    std::int64_t position = get_machine_address("seek", MachineArgumentPart(19, argument, 2, 2));
    int failed = position == -1 ? fseeko(slot.stream, 0, SEEK_END) : fseeko(slot.stream, off_t(position), SEEK_SET);
    return failed ? -1 : 0;
}

object machine_where(object file) {
    FileSlot& slot = FileTable[CheckFileNumber(file)];
    if (slot.access == 0) ReportFailure(msg::WhereNotOpen);
    if (slot.access & ACCESS_APPEND) std::fflush(slot.stream);
    off_t position = ftello(slot.stream);
    if (position < 0) ReportFailure(msg::WhereFailed);
    return WholeNumber(position);
}

object machine_flush(object file) {
    Flush(WritableSlot(file).stream);
    return 1;
}

object machine_lock_file(object argument) {
    FileSlot& slot = GetFileSlot(MachineArgumentPart(61, argument, 3, 1), ACCESS_EITHER);
    ByteRange range = LockRange(MachineArgumentPart(61, argument, 3, 3), msg::LockRange);
    if (range.last < range.first) return 0;
    return lock_byte_range(slot.stream, range.first, std::uint64_t(range.last) - range.first + 1) ? 1 : 0;
}

object machine_unlock_file(object argument) {
    FileSlot& slot = GetFileSlot(MachineArgumentPart(62, argument, 2, 1), ACCESS_EITHER);
    ByteRange range = LockRange(MachineArgumentPart(62, argument, 2, 2), msg::UnlockRange);
    if (range.last >= range.first)
        unlock_byte_range(slot.stream, range.first, std::uint64_t(range.last) - range.first + 1);
    return 1;
}

object machine_dir(object name) {
    if (is_sequence(name) && sequence_block(name)->length > 255) ReportFailure(msg::DirNameTooLong);
    std::string bytes = NameBytes(name);
    // Trailing separators, blanks and tabs go (never the first byte); "*."
    // becomes "*"; a name ending in a colon (a drive) is used as it was.
    std::size_t kept = bytes.size();
    while (kept > 1 && std::strchr("\\/ \t", bytes[kept - 1])) --kept;
    if (kept >= 2 && bytes[kept - 1] == '.' && bytes[kept - 2] == '*') --kept;
    if (kept > 0 && bytes[kept - 1] != ':') bytes.resize(kept);

    std::vector<DirectoryEntry> entries;
    if (!TrySpellings(bytes, [&](const std::string& spelling) { return list_directory(spelling, entries); }))
        return -1;
    SequenceBlock* result = new_sequence(std::int32_t(entries.size()));
    object* slot = elements(result);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirectoryEntry& e = entries[i];
        std::string attributes;
        const std::pair<bool, char> flags[] = {{e.read_only, 'r'}, {e.hidden, 'h'},    {e.system, 's'},
                                               {e.volume, 'v'},    {e.directory, 'd'}, {e.archive, 'a'}};
        for (auto [set, letter] : flags)
            if (set) attributes += letter;
        SequenceBlock* fields = new_sequence(9);
        object* f = elements(fields);
        const std::string name = Cp866Spelling(e.name);  // a program's names are CP866
        f[1] = BytesToSequence(name.data(), name.size());
        f[2] = BytesToSequence(attributes.data(), attributes.size());
        f[3] = WholeNumber(std::int64_t(e.size));
        const int numbers[] = {e.year, e.month, e.day, e.hour, e.minute, e.second};
        for (int k = 0; k < 6; ++k) f[4 + k] = numbers[k];
        slot[i + 1] = make_sequence(fields);
    }
    return make_sequence(result);
}

object machine_current_dir() {
    std::string directory;
    if (!current_directory(directory, 256)) ReportFailure(msg::NoCurrentDirectory);
    directory = Cp866Spelling(directory);
    return BytesToSequence(directory.data(), directory.size());
}

object machine_chdir(object name) {
    return TrySpellings(NameBytes(name), change_directory) ? 1 : 0;
}

// ---- the executor's entries --------------------------------------------------------------

void rt_puts(object file, object text) { PutText(file, text); }
object rt_gets(object file) { return GetLine(file); }
object rt_getc(object file) { return GetChar(file); }
object rt_open(object name, object mode) { return OpenFile(name, mode); }
void rt_close(object file) { CloseFile(file); }
