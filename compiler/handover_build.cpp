// The compiler side of the hand-over: the compiler's symbol table, line list,
// options, file names and warnings become the four blocks `backend` takes.
// The blocks are the executor's for the rest of the run.
#include "compiler/handover_build.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/emitter.h"
#include "compiler/parser.h"
#include "executor/program.h"
#include "frontend/compile_errors.h"
#include "frontend/name_index.h"
#include "frontend/source_files.h"
#include "frontend/source_lines.h"
#include "frontend/symbol_table.h"
#include "platform/command_line.h"
#include "platform/pages.h"

// Every block of the hand-over, kept until the process ends (or
// ReleaseHandOver frees them).
static std::vector<std::shared_ptr<void>> KeptBlocks;

// A kept array of n elements, value-initialised unless `filled_later`: then
// the caller writes each element, and the pages of the array come into use
// only as it does.
template <typename T>
static T* kept_array(std::size_t n, bool filled_later = false) {
    T* block = filled_later ? new T[n] : new T[n]();
    KeptBlocks.emplace_back(block, [](void* p) { delete[] static_cast<T*>(p); });
    return block;
}

// A copy of `text` that lives until the process ends.
static const char* kept_string(const std::string& text) {
    char* copy = kept_array<char>(text.size() + 1);
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void ReleaseHandOver() { KeptBlocks.clear(); }

// Whether entry e becomes a RoutineRecord: it names a routine (which has
// the routine elements unless it was never declared).
static bool is_routine_entry(const SymbolEntry& e) { return e.has_name() && IsRoutineToken(e.token); }

// Where the routines' code and line offsets go: one block each for all
// routines, each routine's lists one after the other in symbol order, so that
// no list takes room of its own beyond its words.
struct RoutineLists {
    ILWord* code;
    std::int32_t* line_offsets;
};

// The routine fields of a RoutineRecord from the routine elements of e, whose
// lists move to `lists`, which lets go of them.
static void fill_routine(RoutineRecord& r, SymbolEntry& e, RoutineLists& lists) {
    const std::vector<std::int32_t>& code = e.code();
    if (!code.empty()) {
        // {word count, IL words...}; the count is the array's own length.
        r.code = lists.code;
        r.code[0] = ILWord(code.size() - 1);
        for (std::size_t w = 1; w < code.size(); ++w) r.code[w] = code[w];
        lists.code += code.size();
    }
    const std::vector<std::int32_t>& line_offsets = e.line_offsets();
    if (!line_offsets.empty()) {
        std::memcpy(lists.line_offsets, line_offsets.data(), line_offsets.size() * sizeof(std::int32_t));
        r.line_offsets = lists.line_offsets;
        lists.line_offsets += line_offsets.size();
    }
    e.compiled.reset();
    r.first_line = e.first_line;
    r.temporaries = symbol_number_word(e.temps);
    r.active_calls = 0;
    r.parameter_count = e.arg_count;
}

// The compiler's entries are freed as their records are made, so that the
// records and the executed code take the room of the compiler's table.
static SymbolRecords build_symbol_records(LiteralBuffer& literals) {
    const int n = SymbolCount();
    std::size_t name_pool_size = 0, routines = 0, code_words = 0, offset_words = 0;
    for (int i = 1; i <= n; ++i) {
        const SymbolEntry& e = SymbolTable[std::size_t(i)];
        if (e.has_name()) name_pool_size += e.name.size() + 1;
        if (!is_routine_entry(e)) continue;
        ++routines;
        if (!e.is_routine()) continue;
        code_words += e.code().size();
        offset_words += e.line_offsets().size();
    }
    SymbolRecords table{n, kept_array<SymbolRecord>(std::size_t(n) + 1, true), std::int32_t(routines),
                        kept_array<RoutineRecord>(routines, true)};
    RoutineLists lists{kept_array<ILWord>(code_words, true), kept_array<std::int32_t>(offset_words, true)};
    table.records[0] = SymbolRecord{};
    // The pool starts with the first name, so that its block stays reachable
    // from a record even when no entry is unnamed.
    static const char no_name[] = "<no-name>";
    char* next_name = kept_array<char>(name_pool_size);
    RoutineRecord* next_routine = table.routines;
    for (int i = 1; i <= n; ++i) {
        SymbolEntry& e = SymbolTable[std::size_t(i)];
        SymbolRecord r{};
        r.next = symbol_number_word(e.next);
        r.mode = std::uint8_t(e.mode);
        r.scope = std::uint8_t(e.scope);
        r.name = no_name;
        if (e.has_name()) {
            r.file_number = std::uint8_t(e.file_index);
            r.token = e.token;
            std::memcpy(next_name, e.name.data(), e.name.size());
            next_name[e.name.size()] = '\0';
            r.name = next_name;
            next_name += e.name.size() + 1;
        }
        if (has_encoded_value(r)) encode_value(e.value, literals);
        SymbolRecord& slot = table.records[i] = r;
        if (is_routine_entry(e)) {
            RoutineRecord& routine = *next_routine++ = RoutineRecord{};
            static_cast<SymbolRecord&>(routine) = r;
            if (e.is_routine()) fill_routine(routine, e, lists);
            slot.routine = &routine;
        }
        // What the compiler's table and code freed goes back to the host
        // with every chunk: the records and the executed code are written
        // into blocks of their own, which take its place only once it is
        // given back.
        if (SymbolTable.release_below(std::size_t(i) + 1)) ReturnFreedPages();
    }
    return table;
}

// The runs of SourceLineList as LineRuns. A run with text or options is
// split into runs of one line, each with its own counter when it has one.
static LineTable build_line_table() {
    std::size_t runs = 0, count = 0;
    for (const SourceLineEntry& entry : SourceLineList) {
        const bool shared = entry.record.text == 0 && entry.record.options == 0;
        runs += shared ? 1 : 1 + std::size_t(entry.repeat);
        count += 1 + std::size_t(entry.repeat);
    }
    LineTable table{std::int32_t(count), std::int32_t(runs), kept_array<LineRun>(runs)};
    static char no_text[] = "";
    std::int32_t k = 1;
    LineRun* run = table.runs;
    for (const SourceLineEntry& entry : SourceLineList) {
        const SourceLineRecord& r = entry.record;
        const bool shared = r.text == 0 && r.options == 0;
        for (int extra = 0; extra <= entry.repeat; ++run) {
            LineEntry& line = run->line;
            line.line_number = std::uint32_t(r.line + extra);
            line.file_number = std::uint8_t(r.file);
            line.options = std::uint8_t(r.options);
            if (extra == 0 && r.text > 0) {
                line.text = reinterpret_cast<char*>(SourceTextAt(r.text));
            } else if (line_has_counter(line)) {
                line.text = kept_array<char>(5);  // a counter and an empty text
            } else {
                line.text = no_text;
            }
            run->first = k;
            run->count = shared ? 1 + entry.repeat : 1;
            k += run->count;
            extra += run->count;
        }
    }
    return table;
}

static RunSettings build_run_settings() {
    RunSettings s;
    s.max_frame_size = MaxFrameSize < 1 ? 1 : MaxFrameSize;
    s.time_profiling = ProfileTimeUsed;
    s.count_profiling = ProfileUsed;
    s.profile_samples = ProfileSampleSize;
    s.source_line_count = RunningLineNo;
    s.warning_count = std::int32_t(PendingWarnings.size());
    s.file_count = std::int32_t(SourceFileNames.size());
    auto** files = kept_array<const char*>(SourceFileNames.size() + 1);
    for (std::size_t i = 0; i < SourceFileNames.size(); ++i) files[i + 1] = kept_string(SourceFileNames[i]);
    s.file_names = files;
    // Asking for the main file leaves {interpreter, typed name} as the command line.
    s.typed_main_file = kept_string(CompilerCommandLine.size() == 2 ? CompilerCommandLine[1] : "");
    auto** warnings = kept_array<const char*>(PendingWarnings.size() + 1);
    for (std::size_t i = 0; i < PendingWarnings.size(); ++i) warnings[i] = kept_string(PendingWarnings[i]);
    s.warnings = warnings;
    return s;
}

void HandOverProgram() {
    static LiteralBuffer literals;
    static SymbolRecords symbols;
    static LineTable lines;
    static RunSettings settings;
    ClearNameLookup();  // no name is looked up after the last file
    symbols = build_symbol_records(literals);
    InitSymbolTable();  // what is left of the compiler's table
    ReturnFreedPages();
    lines = build_line_table();
    settings = build_run_settings();
    SequenceBlock* argument = new_sequence(4);
    const void* blocks[] = {&symbols, &lines, &settings, &literals};
    for (int i = 0; i < 4; ++i) elements(argument)[i + 1] = new_double(double(reinterpret_cast<std::uintptr_t>(blocks[i])));
    backend(make_sequence(argument));
}
