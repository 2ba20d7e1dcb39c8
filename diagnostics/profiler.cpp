// The execution-count profiler: the PROFILE switch and the file vn.pro.
#include "diagnostics/profiler.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "executor/executor.h"
#include "objects/failure.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "runtime/exit.h"
#include "runtime/files.h"

namespace {

constexpr MessagePair ProfileNotAtom{"argument to profile() must be an atom",
                                     "аргумент profile() должен быть атомом"_cp866};
constexpr MessagePair ProfileNotSwitch{"argument to profile() must be 0 or 1",
                                       "аргумент profile() должен быть 0 или 1"_cp866};
constexpr MessagePair CantOpenProfile{"can't open vn.pro\n", "не могу открыть файл vn.pro\n"_cp866};
constexpr MessagePair WritingProfile{"\nWriting profile results to vn.pro ...\n",
                                     "\nРезультаты профилирования записываются в файл vn.pro ...\n"_cp866};
// The header of the file, one text per line.
constexpr MessagePair ProfileHeader[] = {
    {"-- Execution-count profile.\n", "-- Профиль команд (операций).\n"_cp866},
    {"-- Left margin shows the exact number of times that\n", "-- В левом поле показано точное число обращений\n"_cp866},
    {"-- the statement(s) on that line were executed.\n\n", "-- к оператору(ам) из данной строки кода.\n\n"_cp866},
};

constexpr char UnreachedMargin[] = "       |";
constexpr char END_OF_FILE_MARK = 26;  // the text of a file's end-of-file line
constexpr char END_OF_FILE_SHOWN = 17;  // what the listing shows for it

void to_stderr(const char* text) { WriteStream(stderr, text, std::strlen(text)); }

void write_line(std::FILE* f, const LineEntry& line) {
    const char* text = line_text(line);
    if (text[0] == END_OF_FILE_MARK) {
        std::fprintf(f, "%s%c\n", UnreachedMargin, END_OF_FILE_SHOWN);
        return;
    }
    // Counters are 32-bit and shown as signed numbers.
    auto count = static_cast<std::int32_t>(line_execution_count(line));
    if (count != 0) std::fprintf(f, "%6ld |", long(count));
    else std::fputs(UnreachedMargin, f);
    std::fprintf(f, "%s\n", text);
}

// The end of the run writes the profile through this hook. ExitHooks is
// constant-initialized, so it is ready before this initializer runs.
[[maybe_unused]] const bool ProfileHookInstalled = (ExitHooks.write_profile = WriteProfile, true);

}  // namespace

void WriteProfile() {
    std::FILE* f = create_report_stream("vn.pro");
    if (!f) {
        to_stderr(CantOpenProfile.chosen());
        return;
    }
    to_stderr(WritingProfile.chosen());
    for (const MessagePair& text : ProfileHeader) std::fputs(text.chosen(), f);
    // Only lines read while profiling was on have counters; the others are
    // parts of the program that were not profiled and are left out.
    for (std::int32_t r = 0; r < Lines.run_count; ++r)
        if (line_has_counter(Lines.runs[r].line)) write_line(f, Lines.runs[r].line);
    std::fputc('\n', f);
    close_report_stream(f);
}

void rt_profile(object on) {
    if (!is_atom(on)) ReportFailure(ProfileNotAtom);
    double value = is_integer(on) ? on : std::trunc(atom_value(on));
    if (value != 0 && value != 1) ReportFailure(ProfileNotSwitch);
    CountProfilingOn = value == 1;
}
