// libFuzzer target: one source file through the scanner, the parser and the
// emitter, exactly as start-up compiles a main file.
//
// A compile error ends the compilation through exit(). The target is linked
// with -Wl,--wrap=exit, so that exit() during a compilation jumps back here
// and the next input can run in the same process. The jump skips the
// destructors of the frames it leaves, so run without leak checking
// (fuzz/CMakeLists.txt shows the command).
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/emitter.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "frontend/compile_errors.h"
#include "frontend/messages.h"
#include "frontend/source_files.h"
#include "frontend/source_reader.h"
#include "frontend/symbol_table.h"
#include "objects/allocator.h"

namespace {

std::jmp_buf CompileEnd;
bool Compiling = false;

// Closes the files a compilation left open when an error ended it.
void CloseOpenFiles() {
    for (const IncludeFrame& frame : IncludeStack)
        if (frame.file_handle >= 0) CloseSourceFile(frame.file_handle);
    if (CurrentFileHandle >= 0) CloseSourceFile(CurrentFileHandle);
    CurrentFileHandle = -1;
}

void Compile() {
    InitSymbolTable();
    ResetSourceFiles();
    ResetCompileErrors();
    ActiveFileIndex = 1;
    InitScanner();
    ErrorFileName = "vn.err";
    CurrentFileHandle = ResolveMainFile("fuzz.vnw");
    if (CurrentFileHandle < 0) return;
    TraceOn = ProfileOn = ProfileTimeOn = false;
    TypeCheckOn = WarningsOn = true;
    InstallPredefinedNames();
    InitEmitter();
    ResetParser();
    LoadNextLine();
    ParseProgram();
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int code);

extern "C" [[noreturn]] void __wrap_exit(int code) {
    if (Compiling) {
        Compiling = false;
        std::longjmp(CompileEnd, 1);
    }
    __real_exit(code);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    init_allocator();
    // Work in a directory of our own: the main file and vn.err go there.
    char dir[] = "/tmp/vorlan_fuzz_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    InstallDir = dir;
    // The wait for Enter after an error reads standard input.
    if (!std::freopen("/dev/null", "r", stdin)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen("fuzz.vnw", "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    UiLanguage = size > 0 && data[0] & 1 ? 2 : 1;  // both message languages
    if (setjmp(CompileEnd) == 0) {
        Compiling = true;
        Compile();
    }
    Compiling = false;
    CloseOpenFiles();
    return 0;
}
