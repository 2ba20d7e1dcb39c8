// The program as the compiler hands it to the executor.
//
// After the last source file the compiler's tables are written into four
// flat blocks: the symbol records, the line table, the run settings and the
// literal buffer. `backend` checks them, turns symbol numbers and jump indexes
// into addresses, decodes the constants, starts the run-time state and runs
// the program at `_toplevel_`. It never returns. The compiler builds the
// blocks (compiler/handover_build.cpp), the executor takes them over
// (executor/handover.cpp) and runs on these records for the rest of the run.
//
// On this 64-bit host the blocks are plain structures of the record shapes:
// fields that hold addresses (and executed IL words) are pointer-sized, value
// words stay 32-bit objects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "frontend/symbol_kinds.h"
#include "frontend/tokens.h"
#include "objects/object.h"

// One executed IL word: an opcode number, a plain number, or the address of a
// symbol record or of another IL word.
using ILWord = std::intptr_t;

// The executor's form of a symbol. Records 1..n of one array correspond one
// to one to the compiler's symbol numbers; an S operand of the executed IL is
// the address of the symbol's value word, so that reading it is one load: for
// a routine's privates and temporaries a word of its frame in FrameValues
// (from the routine's first entry on), for every other symbol its record,
// where `value` comes first.
//
// A program has about one symbol for every two lines and one routine for
// every twenty or more, so a record holds only what every symbol has; a
// routine's record is a RoutineRecord, which adds its own fields, kept in an
// array of its own. The slot of a routine in the symbols' array holds a copy
// of the SymbolRecord its record starts with, `routine` in place of `next`:
// SymbolRecords::symbol gives the routine's record itself.
//
// Before `backend`, `next` and `temporaries` hold symbol numbers (see
// `symbol_number_word`) and `code` addresses {word count, IL words...}; the
// records that `has_encoded_value` picks take their values from the
// LiteralBuffer's encodings, one each in record order. `backend` turns them
// into record addresses, the first instruction and the decoded values.
struct RoutineRecord;
struct SymbolRecord {
    object value;                 // NO_VALUE for normal symbols until assigned; temporaries 0
    std::uint8_t mode;            // 1 normal, 2 constant, 3 temporary
    std::uint8_t scope;           // 2..10 as in the symbol table
    std::uint8_t file_number;     // declaring file (named entries only)
    union {
        SymbolRecord* next;       // next symbol of the chain, or null
        RoutineRecord* routine;   // in the symbols' array, the slot of a routine: the routine's record
    };
    const char* name;             // NUL-terminated; "<no-name>" for unnamed entries
    std::int32_t token;           // 27, 501, 504, 523, -100, ...
    std::int32_t frame_slot;      // privates and temporaries, after backend: index of the value word in
                                  // FrameValues (executor/frames.cpp); 0 for others, whose value word is `value`
};

// The record of a symbol whose token is a routine's (IsRoutineToken).
struct RoutineRecord : SymbolRecord {
    std::int32_t first_line;      // line-table index of the first line
    ILWord* code;                 // the first instruction, or null
    ILWord* past_checks;          // null until the code is prepared at the first entry (executor/frames.cpp),
                                  // then the instruction after the INTEGER_CHECKs of its first parameters,
                                  // in order, it starts with
    const std::int32_t* line_offsets;  // IL words before each line's code, -1 none, -2 ends
    SymbolRecord* temporaries;    // first temporary, or null
    std::int32_t active_calls;    // activations now running (calls.cpp)
    std::int32_t parameter_count;
    object* frame;                // after backend: the value words of the privates along the chain, then
                                  // of the temporaries, those a recursive call saves first
    std::int32_t frame_size;      // after backend: words of `frame`
    std::int32_t saved_size;      // after backend: the leading words a recursive call saves
    std::int32_t private_size;    // after backend: the words of the privates, which lead the saved ones
    std::int32_t call_words;      // after backend: length of a PROC calling it
};

// s as the record of a routine, or null when s is null or names no routine.
inline RoutineRecord* as_routine(SymbolRecord* s) {
    return s && IsRoutineToken(s->token) ? static_cast<RoutineRecord*>(s) : nullptr;
}

// The private chain of a routine: its parameters, then its other privates and
// loop variables, up to the first record of a wider scope.
inline bool is_private(const SymbolRecord* p) { return p && p->scope <= SCOPE_PRIVATE; }
inline bool routine_has_code(const RoutineRecord& r) { return r.code; }
// Literals (constants without a name, so without a token) and namespaces
// have their values in the LiteralBuffer.
inline bool has_encoded_value(const SymbolRecord& s) {
    return s.mode == MODE_CONSTANT && (s.token == 0 || s.token == TK_NAMESPACE);
}

// A symbol number stored in an address field before `backend` converts it.
inline SymbolRecord* symbol_number_word(std::int32_t k) {
    return reinterpret_cast<SymbolRecord*>(static_cast<std::intptr_t>(k));
}

// The symbol records: count n, then records[1..n] (records[0] is unused),
// and the records of the routines among them, routines[0..routine_count) in
// symbol order.
struct SymbolRecords {
    std::int32_t count = 0;
    SymbolRecord* records = nullptr;
    std::int32_t routine_count = 0;
    RoutineRecord* routines = nullptr;

    // The record of symbol k, 1 <= k <= count: its slot, or the routine's
    // record the slot of a routine leads to.
    SymbolRecord& symbol(std::int32_t k) const {
        SymbolRecord& s = records[k];
        return IsRoutineToken(s.token) ? *s.routine : s;
    }
    std::span<RoutineRecord> routine_records() const { return {routines, std::size_t(routine_count)}; }
};

// Option bits of a line.
inline constexpr int LINE_TRACE = 1, LINE_TIME_PROFILE = 2, LINE_COUNT = 4;

// One source line. With LINE_TIME_PROFILE or LINE_COUNT set, `text` points at
// a 32-bit execution counter followed by the NUL-terminated source text;
// otherwise straight at the text.
struct LineEntry {
    char* text;
    std::uint32_t line_number;  // within its file (32 bits: sources may pass 65535 lines)
    std::uint8_t file_number;   // index into RunSettings::file_names
    std::uint8_t options;       // LINE_* bits
};

inline bool line_has_counter(const LineEntry& e) { return e.options & (LINE_TIME_PROFILE | LINE_COUNT); }
// The counter sits wherever the text store put the line, so it is read and
// written bytewise rather than through a possibly misaligned pointer.
inline std::uint32_t line_execution_count(const LineEntry& e) {
    std::uint32_t n;
    std::memcpy(&n, e.text, 4);
    return n;
}
inline void count_line_execution(const LineEntry& e) {
    std::uint32_t n = line_execution_count(e) + 1;
    std::memcpy(e.text, &n, 4);
}
inline const char* line_text(const LineEntry& e) { return line_has_counter(e) ? e.text + 4 : e.text; }

// Lines `first` .. `first + count - 1` of the table: one file's lines
// numbered on from `line.line_number`. Only lines without text and options
// share a run; every other line is a run of its own, so that a program not
// traced or profiled needs a run a file rather than an entry a line.
struct LineRun {
    LineEntry line;  // the first line of the run
    std::int32_t first;
    std::int32_t count;
};

// All source lines read: lines 1..count in `RunningLineNo` order, held as
// runs[0..run_count) in line order.
struct LineTable {
    std::int32_t count = 0;
    std::int32_t run_count = 0;
    LineRun* runs = nullptr;

    // The run that holds line k, 1 <= k <= count.
    const LineRun& run_of(std::int32_t k) const {
        const LineRun* after = std::upper_bound(runs, runs + run_count, k,
                                                [](std::int32_t n, const LineRun& r) { return n < r.first; });
        return after[-1];
    }
    // Line k, 1 <= k <= count.
    LineEntry line(std::int32_t k) const {
        const LineRun& r = run_of(k);
        LineEntry e = r.line;
        e.line_number += std::uint32_t(k - r.first);
        return e;
    }
};

// Settings of the run.
struct RunSettings {
    std::int32_t max_frame_size = 1;     // largest privates + temporaries of a routine, >= 1
    std::int32_t time_profiling = 0;     // 1 when profile_time was requested
    std::int32_t count_profiling = 0;    // 1 when execution-count profiling was requested
    std::int32_t profile_samples = 0;    // samples for time profiling
    std::int32_t source_line_count = 0;  // RunningLineNo: lines read over all files
    std::int32_t reserved = 0;
    std::int32_t warning_count = 0;
    std::int32_t file_count = 0;
    const char* const* file_names = nullptr;  // [1..file_count], file 1 the main file
    const char* typed_main_file = "";         // main-file name as typed at the prompt, else ""
    const char* const* warnings = nullptr;    // [0..warning_count)
};

// The concatenated encodings of all literal constants and namespace values.
// First byte b of one encoding:
//   0..248  integer b - 2             249  16-bit v, integer v - 32768
//   250     24-bit v, v - 8388608     251  32-bit v, v - 2147483648 (wrapping)
//   252     single-precision atom     253  double-precision atom
//   254     sequence, 8-bit count     255  sequence, 32-bit count
// followed by the element encodings; multi-byte fields are little-endian.
using LiteralBuffer = std::vector<std::uint8_t>;

// Appends the encoding of x.
void encode_value(object x, LiteralBuffer& out);
// Decodes one encoding at `cursor` and advances it past it.
object decode_value(const std::uint8_t*& cursor);

// The executor side of the hand-over (machine procedure 65). `argument` must
// be a sequence of four atoms: the addresses of the SymbolRecords, the
// LineTable, the RunSettings and the LiteralBuffer. Does not return.
[[noreturn]] void backend(object argument);
