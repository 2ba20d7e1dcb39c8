// Compile-time errors and warnings: the screen report with the source line
// and caret, vn.err, the warning list and the end of a run that stops
// before the hand-over. The screen and vn.err are written through the file
// services, as a program writes its files.
#include "frontend/compile_errors.h"

#include <algorithm>
#include <cstdio>

#include "frontend/source_files.h"
#include "frontend/source_lines.h"
#include "objects/failure.h"
#include "runtime/files.h"

std::string ErrorFileName = "vn.err";
int ErrorCount = 0;
std::vector<std::string> PendingWarnings;

// puts(file, text).
static void Put(int file, const MessageArg& message) {
    std::string_view text = message.text();
    object bytes = BytesToSequence(text.data(), text.size());
    PutText(file, bytes);
    release_object(bytes);
}

static void WaitForEnter() {
    Put(ScreenFile, MsgPressEnter);
    std::fflush(nullptr);
    ConsoleWaitKey();
}

// The name of the file being scanned ("" before any file is open).
static const std::string& ActiveFileName() {
    static const std::string none;
    bool valid = ActiveFileIndex >= 1 && ActiveFileIndex <= int(SourceFileNames.size());
    return valid ? SourceFileNames[ActiveFileIndex - 1] : none;
}

void ShowErrorLine(int file) {
    if (SourceFileNames.empty()) return;
    const std::string& line = CurrentLineText;
    if (!line.empty() && line[0] == 26)
        Put(file, MsgEndOfFile);
    else
        Put(file, line);
    // Tabs are copied so that the caret lines up under byte ScanPos - 1 on
    // any tab setting.
    std::string caret;
    for (int i = 1; i <= ScanPos - 2; ++i)
        caret += i <= int(line.size()) && line[i - 1] == '\t' ? '\t' : ' ';
    caret += "^\n\n";
    Put(file, caret);
}

void ReportCompileErrorText(const std::string& text) {
    ++ErrorCount;
    std::string report = SourceFileNames.empty()
                             ? text
                             : FormatText("%.99s:%d\n%s\n", ActiveFileName().c_str(), FileLineNo, text.c_str());
    // The screen first, so that the error is seen even when vn.err cannot be created.
    Put(ScreenFile, report);
    ShowErrorLine(ScreenFile);
    int error_file = CreateErrorFile();
    Put(error_file, report);
    ShowErrorLine(error_file);
    PrintWarnings(error_file);
    Put(error_file, "\n");
    CloseFile(error_file);
    FinishRun(1);
}

void ReportInternalErrorText(const std::string& text) {
    Put(ScreenFile, FormatMessage(MsgInternalError, ActiveFileName(), FileLineNo, text));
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

int PrintWarnings(int file) {
    for (const std::string& warning : PendingWarnings) Put(file == 0 ? ScreenFile : file, warning);
    return int(PendingWarnings.size());
}

int CreateErrorFile() {
    object file = CreateReportFile(ErrorFileName);
    if (file >= 0) return file;
    Put(ScreenFile, MsgCantCreateErrorFile);
    Put(ScreenFile, ErrorFileName);
    Put(ScreenFile, "\n");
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
