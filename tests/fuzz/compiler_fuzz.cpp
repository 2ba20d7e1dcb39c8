// Compiler fuzz target: one source text through the whole front end and the
// compiler (scanner, includes, parser, emitter), exactly as start-up compiles
// a main file, stopping before the hand-over to the executor.
//
// Every input must either compile or end in its compile error, and a
// compiled program must hold well-formed IL: every opcode known, every
// instruction inside its routine, symbol operands inside the symbol table
// and jumps onto instruction starts. Anything else (a crash, a sanitizer
// report, an internal error, bad IL) is a finding.
//
// The input is written to fuzz.vnw in a work directory of its own, which
// also holds lib.vnw (found beside the main file) and include/inner.vnw
// (found in the installation's include folder), so that includes, nested
// includes, namespaces and ambiguous globals (counter) are reached too.
//
// Two builds:
//  - VORLAN_FUZZ (tests/fuzz/run): the libFuzzer target. There the compiler's
//    end of the process throws CompileRunEnd (its handler in
//    objects/failure.h), so that one process compiles input after input;
//    ResetCompilerTables puts
//    every table back between them. Each input is compiled twice, and the
//    two outcomes must agree, so a table left unreset is a finding too.
//  - any other build: `compiler_fuzz_replay FILE|DIR...` compiles each file
//    in a child process of its own and fails when one of them crashes, hangs,
//    ends without a compile error or leaves bad IL (the CTest test
//    fuzz/corpus replays tests/fuzz/corpus this way).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/failure.h"
#include "driver/startup.h"
#include "executor/opcodes.h"
#include "frontend/compile_errors.h"
#include "frontend/language.h"
#include "frontend/source_files.h"
#include "frontend/symbol_table.h"
#include "objects/allocator.h"
#include "objects/failure.h"
#include "platform/host.h"
#include "tests/fuzz/replay_inputs.h"

namespace {

// The include files every input can reach.
constexpr struct {
    const char* name;
    const char* text;
} IncludeFiles[] = {
    {"lib.vnw",
     "include inner.vnw\n"
     "global constant lib_limit = 10\n"
     "global type small(integer n)\n    return n < lib_limit\nend type\n"
     "global function twice(small x)\n    return inner_step(x) * 2\nend function\n"
     "global sequence lib_list\nlib_list = {1, \"two\", 3.5}\n"
     "global integer counter\n"},
    {"include/inner.vnw",
     "global function inner_step(integer x)\n    return x + 1\nend function\n"
     "global procedure show(object x)\n    ? x\nend procedure\n"
     "global atom counter\n"},
};

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "compiler_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The work directory: the main file, the include files and vn.err. The
// process keeps its current directory, so that relative paths given to
// libFuzzer stay valid.
std::filesystem::path WorkDir;
std::filesystem::path WorkFile(const char* name) { return WorkDir / name; }

// What start-up sets before compiling, and a fresh work directory with the
// include files.
void SetUp() {
    InstallFailureReport();
    init_allocator();
    PlatformSettings.platform_name = MessageText(MsgPlatformName);
    char dir[] = "/tmp/vorlan_compiler_fuzz_XXXXXX";
    if (!mkdtemp(dir)) Finding("cannot make a work directory");
    WorkDir = dir;
    std::filesystem::create_directory(WorkFile("include"));
    for (const auto& file : IncludeFiles) std::ofstream(WorkFile(file.name), std::ios::binary) << file.text;
    // Removed when the process that made it ends (not by the replay's children).
    static const pid_t owner = getpid();
    std::atexit([] {
        if (getpid() == owner) std::filesystem::remove_all(WorkDir);
    });
    InstallDir = WorkDir.string();
    ErrorFileName = WorkFile("vn.err").string();
    unsetenv("VLINC");
    // The wait for Enter after a compile error reads standard input.
    if (!std::freopen("/dev/null", "r", stdin)) Finding("cannot read /dev/null");
}

// Checks the stored code {count, words...} of routine r.
void CheckRoutineIL(int r) {
    const std::vector<std::int32_t>& code = SymbolTable[r].code();
    const int len = int(code.size()) - 1;
    auto fail = [&](int at, const char* what) {
        Finding("bad IL in " + std::string(SymbolTable[r].name) + " at word " + std::to_string(at) + ": " + what);
    };
    if (len < 0 || code[0] != len) fail(0, "count word");
    std::vector<bool> starts(std::size_t(len) + 1, false);
    std::vector<int> jumps;
    // The leading word of PROC names a routine with code; that of a Counted
    // form is n.
    auto lead = [&](const Instruction& in) -> std::int32_t {
        const int pc = in.at;
        if (pc + 1 > len) fail(pc, "instruction runs past the end");
        const int word = code[pc + 1];
        if (in.form() == LayoutForm::Counted) {
            if (word < 0 || word > len) fail(pc, "element count");
            return word;
        }
        if (word < 1 || word > SymbolCount()) fail(pc, "called routine");
        const SymbolEntry& called = SymbolTable[word];
        if (!called.is_routine() || !IsRoutineToken(called.token) || called.code().empty())
            fail(pc, "called routine");
        return called.arg_count + (called.token != TK_PROC_NAME);
    };
    WalkInstructions(code, 1, len + 1, lead, [&](const Instruction& in) {
        const int pc = in.at;
        if (!in.known() || in.form() == LayoutForm::Rejected) fail(pc, "opcode");
        starts[pc] = true;
        if (pc + in.length() - 1 > len) fail(pc, "instruction runs past the end");
        for (std::int32_t k = 1; k < in.length(); ++k) {
            const int word = code[pc + k];
            if (in.kind(k) == 'S' && (word < 0 || word > SymbolCount())) fail(pc, "symbol operand");
            if (in.kind(k) == 'J') jumps.push_back(word);
        }
    });
    for (int target : jumps)
        if (target < 1 || target > len || !starts[std::size_t(target)]) fail(target, "jump target");
}

void CheckProgramIL() {
    for (int s = 1; s <= SymbolCount(); ++s)
        if (SymbolTable[s].is_routine() && !SymbolTable[s].code().empty()) CheckRoutineIL(s);
}

// Compiles `text` as the main file. Returns when the program compiled; a
// compile error ends the run (the process, or in the fuzzing build a
// CompileRunEnd).
void Compile(std::string_view text) {
    std::ofstream(WorkFile("fuzz.vnw"), std::ios::binary).write(text.data(), std::streamsize(text.size()));
    std::filesystem::remove(WorkFile("vn.err"));
    // Both message languages, chosen by the input as start-up chooses by a file.
    UiLanguage = !text.empty() && text[0] & 1 ? 2 : 1;
    ResetCompilerTables();
    CompileProgram(WorkFile("fuzz.vnw").string());
    if (ErrorCount != 0) Finding("compiled after a compile error");
    CheckProgramIL();
}

bool ErrorFileWritten() { return std::filesystem::exists(WorkFile("vn.err")); }

}  // namespace

// Start-up's call into the executor, which this target replaces with its own
// (the library's is then never linked in): it only compiles, and reaching
// the hand-over is a finding.
void HandOverProgram() { Finding("hand-over reached"); }

#ifdef VORLAN_FUZZ

namespace {

// The compiler's end of the process (after FinishRun, an internal error or a
// failed vn.err) in the fuzzing build.
struct CompileRunEnd {
    int code;
};

void ThrowCompileRunEnd(int code) {
    std::fflush(nullptr);
    throw CompileRunEnd{code};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetUp();
    FailureHandlers.end_process = ThrowCompileRunEnd;
    return 0;
}

namespace {

// Compiles `text` and describes the outcome: vn.err after a compile error,
// else the code of every routine and the warnings.
std::string CompileOutcome(std::string_view text) {
    try {
        Compile(text);
    } catch (const CompileRunEnd& end) {
        if (end.code != 1 || ErrorCount == 0 || !ErrorFileWritten())
            Finding("the compilation ended without a compile error");
        std::ifstream error_file(WorkFile("vn.err"), std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(error_file), {}};
    }
    std::string outcome;
    for (std::size_t s = 0; s < SymbolTable.size(); ++s)
        if (const SymbolEntry& e = SymbolTable[s]; e.is_routine())
            outcome.append(reinterpret_cast<const char*>(e.code().data()), e.code().size() * sizeof e.code()[0]);
    for (const std::string& warning : PendingWarnings) outcome += warning;
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text{reinterpret_cast<const char*>(data), size};
    if (CompileOutcome(text) != CompileOutcome(text)) Finding("a second compilation of the same input differs");
    return 0;
}

#else

namespace {

// Compiles one file in a child process; true when it compiled or ended in
// its compile error.
bool Replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The screen output of the compilation goes to a file, shown on failure.
        const std::string screen = WorkFile("screen.txt").string();
        if (!std::freopen(screen.c_str(), "w", stderr) || !std::freopen(screen.c_str(), "a", stdout)) _exit(3);
        alarm(10);
        Compile(text);
        std::exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const bool compiled = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool rejected = WIFEXITED(status) && WEXITSTATUS(status) == 1 && ErrorFileWritten();
    if (compiled || rejected) return true;
    std::cerr << file.string() << ": "
              << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                      : "exit code " + std::to_string(WEXITSTATUS(status)))
              << (WIFEXITED(status) && WEXITSTATUS(status) == 1 ? " without vn.err" : "") << "\n"
              << std::ifstream(WorkFile("screen.txt")).rdbuf() << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::filesystem::path> files = InputFiles(argc, argv);
    SetUp();
    return ReplayEach(files, Replay);
}

#endif
