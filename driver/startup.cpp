// Start-up of vnw in its fixed order: the host's text, command line, run-time
// services, language, platform settings, the compiler's tables, then the main
// file, compilation and the hand-over to the executor.
#include "driver/startup.h"

#include <climits>
#include <cstdio>

#include "compiler/emitter.h"
#include "compiler/handover_build.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "driver/options.h"
#include "frontend/compile_errors.h"
#include "frontend/messages.h"
#include "frontend/source_files.h"
#include "frontend/symbol_table.h"
#include "objects/allocator.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/host_text.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/keyboard.h"

void ChooseLanguage(const char* file) {
    // Anything but a regular file counts as absent; a FIFO is not opened, as
    // that would wait for a writer. Without the file the locale decides.
    std::FILE* f = name_kind(file) == NameKind::RegularFile ? std::fopen(file, "rb") : nullptr;
    if (!f) {
        UiLanguage = MessagesLocale().starts_with("ru") ? 2 : 1;
        return;
    }
    int first = std::fgetc(f);
    std::fclose(f);
    UiLanguage = first == 'r' ? 2 : 1;
}

// The cursor shape of the prompt (machine procedure 6): the PC's underline.
constexpr object StartCursorShape = 0x0607;

// One line of file 0, standard input (typed through the console's line
// editor when it is the terminal), without its line feed; at most `limit`
// bytes are kept, the rest of a longer line is read and dropped.
static std::string ReadAnswerLine(std::size_t limit) {
    std::string line;
    for (int c; (c = ReadConsoleChar()) != -1 && c != '\n';)
        if (line.size() < limit) line += char(c);
    return line;
}

std::string AskMainFile() {
    PutMessage(2, MsgBanner);
    PutMessage(2, MsgPlatformLine);
    machine_cursor_shape(StartCursorShape);
    for (int m : {MsgNoticeChanged, MsgNotice2, MsgNotice3, MsgFilePrompt}) PutMessage(2, m);
    std::fflush(stderr);
    std::string answer = ReadAnswerLine(PATH_MAX);
    PutMessage(2, "\n");
    std::size_t first = answer.find_first_not_of(" \t\n");
    if (first == std::string::npos) FinishRun(1);
    std::size_t last = answer.find_last_not_of(" \t\n");
    answer = answer.substr(first, last - first + 1);
    std::string interpreter = CompilerCommandLine.empty() ? ModuleFileName() : CompilerCommandLine[0];
    CompilerCommandLine = {interpreter, answer};
    return answer;
}

// The main file cannot be opened: messages 91 and 92, a wait, exit code 1.
[[noreturn]] static void ReportMainFileMissing() {
    PutMessage(2, FormatMessage(MsgCantOpenMain, SourceFileNames.empty() ? std::string() : SourceFileNames[0]));
    PutMessage(2, MsgPressEnterMain);
    std::fflush(stderr);
    ConsoleWaitKey();
    FinishRun(1);
}

void ResetCompilerTables() {
    InitSymbolTable();
    ResetSourceFiles();
    ResetCompileErrors();
    ActiveFileIndex = 1;
    InitScanner();
}

void CompileProgram(const std::string& main_file) {
    CurrentFileHandle = ResolveMainFile(main_file);
    if (CurrentFileHandle < 0) ReportMainFileMissing();
    TraceOn = ProfileOn = ProfileTimeOn = false;
    TypeCheckOn = WarningsOn = true;
    InstallPredefinedNames();
    ResetParser();
    InitEmitter();
    LoadNextLine();
    ParseProgram();
}

void FrontEndMain() {
    InstallDir = Cp866Spelling(FindInstallDir());  // shown in messages, like every name
    ErrorFileName = "vn.err";
    std::string main_file = CompilerCommandLine.size() < 3 ? AskMainFile() : CompilerCommandLine[2];
    CompileProgram(main_file);
    HandOverProgram();
}

void StartVnw(int argc, char** argv) {
    set_up_host_text();
    std::string word0 = from_host_text(ModuleFileName());
    // The language first: a start-up that fails already speaks it.
    ChooseLanguage();
    init_allocator();
    InitFileTable();
    CommandWords = {word0, word0};
    for (int i = 1; i < argc; ++i) CommandWords.push_back(from_host_text(argv[i]));
    CompilerCommandLine = CommandWords;
    PlatformSettings.platform_name = MessageText(MsgPlatformName);
    if (argc > 1) RunOption(argv[1]);
    ResetCompilerTables();
    FrontEndMain();
}
