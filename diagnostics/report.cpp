// The run-time error report, the short fatal report, the crash controls and
// the crash routines.
//
// The console part of a report goes to standard error (the console's
// stream); the file part to CrashFileName. Texts are chosen by UiLanguage.
#include "diagnostics/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "executor/api.h"
#include "executor/services.h"
#include "objects/failure.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/host_text.h"
#include "runtime/console.h"
#include "runtime/exit.h"
#include "runtime/files.h"
#include "runtime/format.h"

int CrashRoutineDepth = 0;
std::string LastTraceFileLine;

namespace {

// ---- texts -----------------------------------------------------------------

constexpr MessagePair CantCreateFile{"Can't create error message file: ",
                                     "не могу создать файл сообщения об ошибке: "_cp866};
constexpr MessagePair TracebackUnavailable{"Runtime error (Traceback unavailable)",
                                           "Ошибка времени исполнения (Источник не найден)"_cp866};
constexpr MessagePair KindProcedure{"procedure", "процедуре"_cp866};
constexpr MessagePair KindFunction{"function", "функции"_cp866};
constexpr MessagePair KindType{"type", "типе"_cp866};
constexpr MessagePair RoutineLocationFile{"%s:%u in %s %s() ", "%s:%u в %s %s() "_cp866};
constexpr MessagePair RoutineLocationConsole{"%.99s:%u in %s %.99s() ", "%.99s:%u в %s %.99s() "_cp866};
constexpr const char* TopLevelLocationFile = "%s:%u";
constexpr const char* TopLevelLocationConsole = "%.99s:%u";
constexpr MessagePair TypeCheckFailure{"\ntype_check failure, ", "\nотказ по проверке типа, "_cp866};
constexpr MessagePair TypeReturnedSequence{"\ntype_check failure (type returned a sequence!), ",
                                           "\nотказ по проверке типа (тип выдал ряд!), "_cp866};
constexpr MessagePair VariableIs{"%s is ", "%s - "_cp866};
constexpr MessagePair CrashRoutineMarker{"\n^^^ called to handle run-time crash\n",
                                         "\n^^^ вызвана для обработки отказа\n"_cp866};
constexpr MessagePair CallBackMarker{"\n^^^ call-back from Windows\n", "\n^^^ обратный вызов из Windows\n"_cp866};
constexpr MessagePair CalledFromConsole{"... called from ", "... вызвана из "_cp866};
constexpr MessagePair CalledFromFile{"\n... called from ", "\n... вызвана из "_cp866};
constexpr MessagePair SkippingLevels{"\n... (skipping %d levels)\n\n", "\n... (пропуск %d уровней)\n\n"_cp866};
constexpr MessagePair GlobalsHeading{"\n\nGlobal & Local Variables\n", "\n\nглобальные и местные переменные\n"_cp866};
constexpr const char* FileHeading = "\n %s:\n";
constexpr const char* VariableName = "    %s = ";
constexpr MessagePair NoValue{"<no value>", "<нет величины>"_cp866};
constexpr MessagePair TracedLinesHeading{"\nTraced lines leading up to the failure:\n\n",
                                         "\nстроки кода, предшествовавшие остановке:\n\n"_cp866};
constexpr const char* TracedLine = "%s:%u\t%s\n";
constexpr MessagePair SeeFile{"--> see ", "--> см. "_cp866};
constexpr MessagePair FatalHeadingConsole{"\nFatal run-time error:\n", "\nГрубая ошибка при прогоне:\n"_cp866};
constexpr MessagePair FatalHeadingFile{"Fatal run-time error:\n", "Грубая ошибка при прогоне:\n"_cp866};

// Levels of the call chain that are shown; deeper ones are only counted.
constexpr int REPORTED_LEVELS = 100;

// Value displays of the listings and of a type-check failure.
constexpr std::int64_t LISTING_LINES = 500, LISTING_WIDTH = 77;
constexpr std::int64_t FAILED_VALUE_LINES = 1, FAILED_VALUE_WIDTH = 50;

// Set while a report is being written: a failure then only ends the run.
bool WritingReport = false;

std::string format(const char* text_format, ...) {
    va_list args;
    va_start(args, text_format);
    std::string text = format_message(text_format, args);
    va_end(args);
    return text;
}

void to_stream(std::FILE* stream, const std::string& text) { WriteStream(stream, text.data(), text.size()); }

const char* file_name(int file_number) {
    return file_number >= 1 && file_number <= Settings.file_count ? Settings.file_names[file_number] : "";
}

const MessagePair& kind_word(const SymbolRecord* routine) {
    if (routine->token == TK_PROC_NAME) return KindProcedure;
    if (routine->token == TK_FUNC_NAME) return KindFunction;
    return KindType;
}

// "name = value" lines of a listing: the display starts at the name's length + 6.
void list_variable(std::FILE* f, const SymbolRecord* s) {
    to_stream(f, format(VariableName, s->name));
    if (symbol_value(*s) == NO_VALUE) {
        to_stream(f, NoValue.chosen());
    } else {
        DisplayVariable({OutputTarget::STREAM, f, nullptr}, symbol_value(*s), LISTING_LINES, LISTING_WIDTH,
                        std::int64_t(std::strlen(s->name)) + 6, true);
    }
    to_stream(f, "\n");
}

void list_privates(std::FILE* f, const FrameCursor& frame) {
    for (const SymbolRecord& s : frame.privates()) list_variable(f, &s);
}

void list_top_level_variables(std::FILE* f) {
    to_stream(f, GlobalsHeading.chosen());
    int listed_file = -1;
    for (const SymbolRecord* s = TopLevelRecord ? TopLevelRecord->next : nullptr; s; s = s->next) {
        bool variable = s->token == TK_VARIABLE && s->mode == MODE_NORMAL &&
                        (s->scope == SCOPE_LOOP_AT_TOP || s->scope == SCOPE_LOCAL || s->scope == SCOPE_GLOBAL);
        if (!variable) continue;
        if (s->file_number != listed_file) {
            listed_file = s->file_number;
            to_stream(f, format(FileHeading, file_name(listed_file)));
        }
        list_variable(f, s);
    }
    to_stream(f, "\n");
}

// Oldest first: from the next slot to be written round to the one before it.
void list_traced_lines(std::FILE* f) {
    if (!AnyLineTraced) return;
    to_stream(f, TracedLinesHeading.chosen());
    for (int i = 0; i < TRACED_LINE_RING_SIZE; ++i) {
        std::int32_t k = TracedLineRing[(TracedLineNext + i) % TRACED_LINE_RING_SIZE];
        if (k < 1 || k > Lines.count) continue;
        const LineEntry line = Lines.line(k);
        to_stream(f, format(TracedLine, file_name(line.file_number), unsigned(line.line_number), line_text(line)));
    }
    to_stream(f, "\n");
}

// The line that follows the console part of a report whose file could not be created.
void report_file_lost() { to_stream(stderr, format("%s%s\n", CantCreateFile.chosen(), CrashFileName)); }

// ---- the report with traceback ------------------------------------------------

class TracebackReport {
public:
    // Console output is suppressed while a crash message stands in for it.
    // Without a report file (it could not be created) only the console part is written.
    explicit TracebackReport(std::FILE* f) : f_(f), console_(CrashMessage.empty()) {}

    [[noreturn]] void write(const char* message, const SymbolRecord* failed_variable,
                            const MessagePair& type_check_prefix);

private:
    std::FILE* f_;
    bool console_;

    void console(const std::string& text) {
        if (console_) to_stream(stderr, text);
    }
    void to_file(const std::string& text) {
        if (f_) to_stream(f_, text);
    }
    void both(const std::string& text) {
        console(text);
        to_file(text);
    }
    // The location line of the activation's instruction; false when it maps to no line.
    bool location(const FrameCursor& frame);
    void failed_value(const SymbolRecord* variable, const MessagePair& prefix);
    void call_chain(FrameCursor& frame);
    [[noreturn]] void unavailable();
};

bool TracebackReport::location(const FrameCursor& frame) {
    std::int32_t k = frame.line();
    if (k == 0) return false;
    const SymbolRecord* routine = frame.routine();
    const LineEntry line = Lines.line(k);
    const char* file = file_name(line.file_number);
    unsigned number = line.line_number;
    if (routine == TopLevelRecord) {
        console(format(TopLevelLocationConsole, file, number));
        to_file(format(TopLevelLocationFile, file, number));
    } else {
        const char* kind = kind_word(routine).chosen();
        console(format(RoutineLocationConsole.chosen(), file, number, kind, routine->name));
        to_file(format(RoutineLocationFile.chosen(), file, number, kind, routine->name));
    }
    return true;
}

void TracebackReport::failed_value(const SymbolRecord* variable, const MessagePair& prefix) {
    both(prefix.chosen());
    both(format(VariableIs.chosen(), variable->name));
    if (console_)
        DisplayVariable({OutputTarget::STREAM, stderr, nullptr}, symbol_value(*variable), FAILED_VALUE_LINES,
                        FAILED_VALUE_WIDTH, 0, false);
    if (f_)
        DisplayVariable({OutputTarget::STREAM, f_, nullptr}, symbol_value(*variable), FAILED_VALUE_LINES,
                        FAILED_VALUE_WIDTH, 0, false);
}

// Steps out frame by frame; each caller is shown with the values of its own
// activation. A call from outside shows its marker and goes on from the
// instruction that was running when the call came, if there was one.
void TracebackReport::call_chain(FrameCursor& frame) {
    int levels = 0, skipped = 0;
    while (frame.step_out()) {
        if (frame.called_from_outside()) {
            both((CrashRoutineDepth ? CrashRoutineMarker : CallBackMarker).chosen());
            if (!frame.instruction()) break;
        }
        if (!frame.routine()) unavailable();
        if (levels < REPORTED_LEVELS) {
            ++levels;
            console(CalledFromConsole.chosen());
            to_file(CalledFromFile.chosen());
            if (!location(frame)) unavailable();
            both(" \n");
            if (f_) list_privates(f_, frame);
        } else {
            ++skipped;
        }
    }
    if (skipped) both(format(SkippingLevels.chosen(), skipped));
}

void TracebackReport::unavailable() {
    if (f_) close_report_stream(f_);
    to_stream(stderr, TracebackUnavailable.chosen());
    ExitProgram(1);
}

[[noreturn]] void run_crash_routines_and_exit();

void TracebackReport::write(const char* message, const SymbolRecord* failed_variable,
                            const MessagePair& type_check_prefix) {
    console("\n");
    FrameCursor frame;
    if (!frame.routine() || !location(frame)) unavailable();
    if (failed_variable) {
        failed_value(failed_variable, type_check_prefix);
    } else {
        console("\n");
        console(message);
        to_file(format("\n%s", message));
    }
    both(" \n");
    if (!f_) {
        call_chain(frame);
        report_file_lost();
        ExitProgram(1);
    }
    std::fflush(f_);
    list_privates(f_, frame);
    call_chain(frame);
    list_top_level_variables(f_);
    list_traced_lines(f_);
    to_file("\n");
    for (std::int32_t i = 0; i < Settings.warning_count; ++i) to_file(Settings.warnings[i]);
    close_report_stream(f_);
    console(SeeFile.chosen());
    console(CrashFileName);
    console(" \n");
    run_crash_routines_and_exit();
}

// The start of either report. A failure while a report is being written
// ends the run with its message alone, so a failure that repeats cannot
// start the report over and over. Console text that a failing call had
// gathered is shown first; the report writes the console without gathering.
void begin_report(const char* message) {
    if (WritingReport) {
        if (message) to_stream(stderr, format("\n%s\n", message));
        ExitProgram(1);
    }
    WritingReport = true;
    FlushLines();
}

// The report file, emptied. The names the run picks itself are created
// without following a link planted in their place; a name the program gave
// with crash_file is opened as it names it (a link there is its own choice).
std::FILE* open_report_file() {
    bool own_name = std::strcmp(CrashFileName, "vn.err") == 0 || std::strcmp(CrashFileName, "vn_crash.err") == 0;
    return own_name ? create_report_stream(CrashFileName) : host_text_stream(std::fopen(CrashFileName, "wb"));
}

[[noreturn]] void report_with_traceback(const char* message, const SymbolRecord* failed_variable,
                                        const MessagePair& type_check_prefix) {
    begin_report(message);
    if (!CrashMessage.empty()) {
        ConsoleClear();
        to_stream(stderr, CrashMessage);
    }
    std::FILE* f = open_report_file();
    // An empty name (crash_file("")) asks for no report at all.
    if (!f && !*CrashFileName) ExitProgram(1);
    TracebackReport(f).write(message, failed_variable, type_check_prefix);
}

// ---- crash routines --------------------------------------------------------------

// Once per process, last registered first; a result other than 0 ends the
// series. Like every call-back, none runs once the run has begun to end.
// The series is the routines registered when it starts: one that a crash
// routine registers does not run.
void run_crash_routines() {
    if (CrashRoutineDepth != 0 || RunEnding) return;
    CrashRoutineDepth = 1;
    CrashFileName = "vn_crash.err";
    if (CrashRoutines.empty() || !abandon_activations()) return;
    const std::vector<std::int32_t> series = CrashRoutines;
    for (auto id = series.rbegin(); id != series.rend(); ++id) {
        // Each is called with 0 for every parameter; a procedure's result counts as 0.
        object result = RoutineCall(RoutineIds.routine(*id)).call();
        bool zero = result == 0 || (is_atom_block(result) && atom_value(result) == 0.0);
        release_object(result);
        if (!zero) break;
    }
}

void run_crash_routines_and_exit() {
    WritingReport = false;
    run_crash_routines();
    ExitProgram(1);
}

}  // namespace

// ---- interfaces ------------------------------------------------------------------

bool ReportBeingWritten() { return WritingReport; }

void ResetReport() {
    CrashRoutineDepth = 0;
    LastTraceFileLine.clear();
    WritingReport = false;
}

void RunTimeError(const char* message, const SymbolRecord* failed_variable) {
    report_with_traceback(message ? message : "", failed_variable, TypeCheckFailure);
}

void rt_type_check_failure(const SymbolRecord* variable, bool returned_sequence) {
    report_with_traceback(nullptr, variable, returned_sequence ? TypeReturnedSequence : TypeCheckFailure);
}

void FatalError(const char* message) {
    begin_report(message);
    bool console = CrashMessage.empty() || CrashRoutineDepth != 0;
    to_stream(stderr, console ? format("%s%s\n\n", FatalHeadingConsole.chosen(), message) : CrashMessage);
    if (std::FILE* f = open_report_file()) {
        to_stream(f, format("%s%s\n", FatalHeadingFile.chosen(), message));
        if (!LastTraceFileLine.empty()) {
            to_stream(f, LastTraceFileLine + "\n");
            if (console) to_stream(stderr, LastTraceFileLine + "\n");
        }
        close_report_stream(f);
    } else if (*CrashFileName) {
        report_file_lost();
    }
    run_crash_routines_and_exit();
}
