// Compile-time errors and warnings: the screen report with the source line
// and caret, vn.err, the warning list and the end of a run that stops
// before the hand-over.
#include "frontend/compile_errors.h"

#include <algorithm>
#include <cstdlib>

#include "compiler/scanner.h"
#include "frontend/source_files.h"
#include "runtime/files.h"

std::string ErrorFileName = "vn.err";
int ErrorCount = 0;
std::vector<std::string> PendingWarnings;

// The screen of this area is standard error.
static std::FILE* Screen() { return stderr; }

static void WaitForEnter() {
    PutMessage(Screen(), MsgPressEnter);
    std::fflush(nullptr);
    ConsoleWaitKey();
}

[[noreturn]] static void EndProcess(int code) {
    std::fflush(nullptr);
#ifdef VORLAN_FUZZ
    throw CompileRunEnd{code};
#else
    std::exit(code);
#endif
}

// The name of the file being scanned ("" before any file is open).
static const std::string& ActiveFileName() {
    static const std::string none;
    bool valid = ActiveFileIndex >= 1 && ActiveFileIndex <= int(SourceFileNames.size());
    return valid ? SourceFileNames[ActiveFileIndex - 1] : none;
}

void ShowErrorLine(std::FILE* stream) {
    if (SourceFileNames.empty()) return;
    const std::string& line = CurrentLineText;
    if (!line.empty() && line[0] == 26)
        PutMessage(stream, MsgEndOfFile);
    else
        PutMessage(stream, line);
    // Tabs are copied so that the caret lines up under byte ScanPos - 1 on
    // any tab setting.
    std::string caret;
    for (int i = 1; i <= ScanPos - 2; ++i)
        caret += i <= int(line.size()) && line[i - 1] == '\t' ? '\t' : ' ';
    caret += "^\n\n";
    PutMessage(stream, caret);
}

void ReportCompileErrorText(const std::string& text) {
    ++ErrorCount;
    std::string report = SourceFileNames.empty()
                             ? text
                             : FormatText("%.99s:%d\n%s\n", ActiveFileName().c_str(), FileLineNo, text.c_str());
    std::FILE* error_file = CreateErrorFile();
    PutMessage(Screen(), report);
    ShowErrorLine(Screen());
    PutMessage(error_file, report);
    ShowErrorLine(error_file);
    PrintWarnings(error_file);
    PutMessage(error_file, "\n");
    std::fclose(error_file);
    FinishRun(1);
}

void ReportInternalErrorText(const std::string& text) {
    PutMessage(Screen(), FormatMessage(MsgInternalError, ActiveFileName(), FileLineNo, text));
    WaitForEnter();
    EndProcess(1);
}

void AddWarningText(const std::string& text) {
    if (!WarningsOn || int(PendingWarnings.size()) > MaxWarnings) return;
    if (int(PendingWarnings.size()) == MaxWarnings) {
        PendingWarnings.emplace_back(MessageText(MsgTooManyWarnings));
        return;
    }
    std::string warning = FormatMessage(MsgWarning, text);
    if (std::find(PendingWarnings.begin(), PendingWarnings.end(), warning) == PendingWarnings.end())
        PendingWarnings.push_back(std::move(warning));
}

int PrintWarnings(std::FILE* stream) {
    for (const std::string& warning : PendingWarnings) PutMessage(stream ? stream : Screen(), warning);
    return int(PendingWarnings.size());
}

std::FILE* CreateErrorFile() {
    std::FILE* file = std::fopen(ErrorFileName.c_str(), "w");
    if (file) return file;
    PutMessage(Screen(), MsgCantCreateErrorFile);
    PutMessage(Screen(), ErrorFileName);
    PutMessage(Screen(), "\n");
    EndProcess(1);
}

void FinishRun(int code) {
    if (PrintWarnings() > 0 || ErrorCount > 0) WaitForEnter();
    EndProcess(code);
}

void ResetCompileErrors() {
    ErrorCount = 0;
    PendingWarnings.clear();
}
