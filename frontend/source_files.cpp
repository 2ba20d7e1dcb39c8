// The main file, included files, the include search and its limits.

#include "frontend/source_files.h"

#include <cstdlib>
#include <string_view>

#include "frontend/compile_errors.h"
#include "frontend/source_lines.h"
#include "frontend/source_reader.h"
#include "frontend/symbol_table.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/host.h"

std::vector<std::string> SourceFileNames;
int ActiveFileIndex = 1;
std::string IncludeName;
int PendingNamespace = 0;
std::vector<IncludeFrame> IncludeStack;

namespace {

// Host conventions: the separator of the directories of PATH and VLINC
// (':' or ';'), the one that joins names ('/' or '\\'), and the characters
// that end the directory part of a name ("\\/:" on every host).
constexpr char kPathListSeparator = host_values::kPathListSeparator;
constexpr char kDirectorySeparator = host_values::kDirectorySeparator;
constexpr std::string_view kDirectoryPartEnds = host_values::kDirectoryPartEnds;


bool EndsDirectoryPart(char c) { return kDirectoryPartEnds.find(c) != std::string_view::npos; }
bool HasDirectoryPart(const std::string& name) { return name.find_first_of(kDirectoryPartEnds) != std::string::npos; }

std::string DirectoryPart(const std::string& name) {
    std::size_t end = name.find_last_of(kDirectoryPartEnds);
    return end == std::string::npos ? std::string("./") : name.substr(0, end + 1);
}

std::string Joined(const std::string& directory, const std::string& name) {
    return directory + kDirectorySeparator + name;
}

// Calls try_directory(dir) for each directory of the list `list` in turn
// until it returns true. Directories are cut at the separator; `skip_lead`
// bytes before a directory's first byte and `skip_always` bytes anywhere are
// left out, and `trailing` bytes are trimmed from its end.
template <typename TryDirectory>
bool ForEachListedDirectory(const std::string& list, std::string_view skip_lead, std::string_view skip_always,
                            std::string_view trailing, TryDirectory try_directory) {
    std::string directory;
    for (char c : list + kPathListSeparator) {
        if (c != kPathListSeparator) {
            bool skipped = skip_always.find(c) != std::string_view::npos ||
                           (directory.empty() && skip_lead.find(c) != std::string_view::npos);
            if (!skipped) directory.push_back(c);
            continue;
        }
        while (!directory.empty() && trailing.find(directory.back()) != std::string_view::npos) directory.pop_back();
        if (!directory.empty() && try_directory(directory)) return true;
        directory.clear();
    }
    return false;
}

// Opens directory_part + name. The compiler holds every name in CP866 (the
// names written in source files, typed at the console, and the host's names
// converted when they came in); this host spells file names in UTF-8. open()
// tries a path as held and then in its host spelling, so that
// "include модуль.vn" finds the file the host named; a directory that CP866
// cannot spell is kept in its host spelling, so then only `name` is spelled
// for the host.
int OpenWrittenName(const std::string& directory_part, const std::string& name) {
    int handle = OpenSourceFile(directory_part + name);
    if (handle < 0 && !directory_part.empty() && HasNonAscii(name))
        handle = OpenSourceFile(directory_part + HostSpelling(name));
    return handle;
}

void BindPendingNamespace(int file_number) {
    if (PendingNamespace == 0) return;
    release_object(SymbolTable[PendingNamespace].value);
    SymbolTable[PendingNamespace].value = file_number;
}

}  // namespace

int ResolveMainFile(const std::string& typed_name) {
    // Kept in CP866 like every text the system shows; opened in the host's spelling.
    std::string name = Cp866Spelling(typed_name);
    bool has_extension = false;
    for (char c : name) {
        if (c == '.') has_extension = true;
        else if (EndsDirectoryPart(c)) has_extension = false;
    }
    std::string with_extension = has_extension ? name : name + DefaultExtension;
    SourceFileNames.push_back(with_extension);
    int handle = OpenOnPath(with_extension);
    if (handle < 0 && !has_extension) {
        // A script without an extension, run by its #! line: the name as
        // given, not looked for along PATH (where the host's own commands are).
        handle = OpenWrittenName("", name);
        if (handle >= 0) SourceFileNames[0] = name;
    }
    if (handle >= 0) MainFileDir = DirectoryPart(SourceFileNames[0]);
    return handle;
}

int OpenOnPath(const std::string& name) {
    int handle = OpenWrittenName("", name);
    if (handle >= 0 || HasDirectoryPart(name)) return handle;
    const char* path = std::getenv("PATH");
    if (!path) return -1;
    ForEachListedDirectory(Cp866Spelling(path), " ", "\t", " ", [&](const std::string& directory) {
        std::string full = Joined(directory, name);
        handle = OpenWrittenName(directory + kDirectorySeparator, name);
        if (handle < 0) return false;
        SourceFileNames[0] = full;
        return true;
    });
    return handle;
}

void OpenIncludeFile() {
    PendingInclude = false;
    const std::string short_name = ShortFileName(IncludeName);
    for (int i = int(SourceFileNames.size()); i >= 1; --i) {
        if (SameFileName(short_name, ShortFileName(SourceFileNames[i - 1]))) {
            BindPendingNamespace(i);
            return;
        }
    }
    int handle = FindIncludeFile();
    if (int(IncludeStack.size()) >= MaxIncludeDepth) ReportCompileError(MsgNestedTooDeeply);
    IncludeStack.push_back({ActiveFileIndex, FileLineNo, CurrentFileHandle, FileStartSymbol, WarningsOn, TraceOn,
                            TypeCheckOn, ProfileTimeOn, ProfileOn});
    CurrentFileHandle = handle;
    FileStartSymbol = LastSymbol;
    // File numbers travel to the executor in 8 bits: the new file's number
    // must stay below MaxFileNumber, whichever file includes it (this also
    // refuses every include from a file numbered MaxFileNumber or more).
    if (int(SourceFileNames.size()) + 1 >= MaxFileNumber)
        ReportCompileError(MsgTooManyFiles);
    SourceFileNames.push_back(IncludeName);
    ActiveFileIndex = int(SourceFileNames.size());
    BindPendingNamespace(ActiveFileIndex);
    FileLineNo = 0;
}

int PopIncludeFile() {
    EndFileScope();
    CloseSourceFile(CurrentFileHandle);
    CurrentFileHandle = -1;
    if (IncludeStack.empty()) return 0;
    const IncludeFrame& f = IncludeStack.back();
    ActiveFileIndex = f.file_number;
    FileLineNo = f.file_line_no;
    CurrentFileHandle = f.file_handle;
    FileStartSymbol = f.file_start_symbol;
    WarningsOn = f.warnings_on;
    TraceOn = f.trace_on;
    TypeCheckOn = f.type_check_on;
    ProfileTimeOn = f.profile_time_on;
    ProfileOn = f.profile_on;
    IncludeStack.pop_back();
    return 1;
}

int FindIncludeFile() {
    const std::string n = IncludeName;
    if (EndsDirectoryPart(n[0]) || n.find(':') != std::string::npos) {
        int handle = OpenWrittenName("", n);
        if (handle < 0) ReportCompileError(MsgCantOpen, n);
        return handle;
    }
    // The directory part of the path tried; the path kept is it followed by n
    // as written.
    std::string directory = MainFileDir;
    int handle = OpenWrittenName(directory, n);
    const char* vlinc_set = std::getenv("VLINC");
    const std::string vlinc = vlinc_set ? Cp866Spelling(vlinc_set) : std::string();
    if (handle < 0 && !vlinc.empty()) {
        ForEachListedDirectory(vlinc, " \t", "", " \t\\/:", [&](const std::string& listed) {
            directory = listed + kDirectorySeparator;
            handle = OpenWrittenName(directory, n);
            return handle >= 0;
        });
    }
    if (handle < 0) {
        directory = Joined(InstallDir, "include") + kDirectorySeparator;
        handle = OpenWrittenName(directory, n);
    }
    if (handle >= 0) {
        IncludeName = directory + n;
        return handle;
    }
    std::string main_dir = MainFileDir;
    if (!main_dir.empty() && EndsDirectoryPart(main_dir.back())) main_dir.pop_back();
    const std::string separator(1, kDirectorySeparator);
    if (vlinc_set) ReportCompileError(MsgCantFindWithVlinc, n, main_dir, vlinc, InstallDir, separator);
    ReportCompileError(MsgCantFind, n, main_dir, InstallDir, separator);
}

int UpperAscii(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool SameFileName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(static_cast<unsigned char>(a[i])) != UpperAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

void ResetSourceFiles() {
    SourceFileNames.clear();
    ActiveFileIndex = 1;
    MainFileDir = "./";
    IncludeName.clear();
    PendingNamespace = 0;
    for (const IncludeFrame& frame : IncludeStack) CloseSourceFile(frame.file_handle);
    IncludeStack.clear();
}
