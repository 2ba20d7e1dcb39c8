// The executor: the IL loop, its process-wide state, the call stack and the
// routine-id table.
//
// Executed IL (after `convert_code`, and `prepare_routine_code` at a
// routine's first entry): opcode words keep their numbers; an S operand is
// the address of its symbol's value word (see SymbolRecord), a J operand the
// address of the word to continue at, N and n operands are plain numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "executor/handover.h"

// ---- State kept for the run (filled by `backend`) -------------------------
// `backend` also sets InstallDir and MainFileDir (platform/host.h)
// for the run: VLDIR or the data directory, and the directory part of file 1.

extern SymbolRecords Symbols;         // all records, 1-based
extern RoutineRecord* TopLevelRecord;  // `_toplevel_`
extern LineTable Lines;               // the executor's line table
extern RunSettings Settings;          // as handed over; max_frame_size checked against the records
extern const char* CrashFileName;     // the report file: "vn.err" from start-up
extern int MessageLanguageIndex;      // UiLanguage - 1: 0 English, 1 Russian

// ---- State that failure reports and diagnostics read ----------------------

// The value words of every routine's privates and temporaries, frame after
// frame (executor/frames.cpp), and the record owning each. Words
// 1..FrameWordCount-1 belong to frames.
extern object* FrameValues;
extern SymbolRecord* const* FrameRecords;
extern std::size_t FrameWordCount;

// The value word of symbol s: its frame's word for a private or temporary of a
// routine, else its own.
inline object& symbol_value(SymbolRecord& s) { return s.frame_slot ? FrameValues[s.frame_slot] : s.value; }
inline object symbol_value(const SymbolRecord& s) { return s.frame_slot ? FrameValues[s.frame_slot] : s.value; }

// Address of the instruction being executed; stored before every step that
// can fail or call out, so a report can name the line.
extern ILWord* CurrentInstruction;
// Set on entry to the executor; makes a failure report produce a traceback.
extern bool ExecutingFlag;
// Execution-count profiling is switched on (PROFILE switches it).
extern bool CountProfilingOn;

// The last traced lines, as line-table indexes, oldest overwritten first.
inline constexpr int TRACED_LINE_RING_SIZE = 25;
extern std::int32_t TracedLineRing[TRACED_LINE_RING_SIZE];
extern int TracedLineNext;    // next slot written
extern bool AnyLineTraced;    // some line was appended
extern std::int32_t CurrentTracedLine;

// ---- The loop ------------------------------------------------------------

// Runs IL from `start` until CALL_BACK_RETURN and returns; the program's own
// end (RETURNT, abort, a failure) never comes back. A null start returns at
// once. Re-entrant: call-backs from C code and the crash routines call it
// again, on the same thread, with a small IL stub ending in CALL_BACK_RETURN.
void execute(ILWord* start);

// ---- Calls ---------------------------------------------------------------

// Frames in push order: the saved values of the routine's privates and
// temporaries (only when it was already active), the count of those saved
// words, and the return address. Words are pointer-sized.
struct CallStack {
    std::intptr_t* base = nullptr;
    std::intptr_t* top = nullptr;    // next free word
    std::intptr_t* limit = nullptr;  // a call starting below it fits
    std::size_t capacity = 0;        // words allocated

    // Allocates `words` words (the first allocation at start-up is 200).
    void allocate(std::size_t words);
    // Empties the stack: a two-word bottom frame whose second word is cleared.
    void reset();
    // Grows to 2 * capacity + MaxFrameSize words, keeping the depth.
    void grow();
    // Words between the base and the top.
    std::intptr_t depth() const { return top - base; }
};
extern CallStack ExecutorCallStack;

inline constexpr std::size_t INITIAL_CALL_STACK_WORDS = 200;

// Routine ids: an id is the index of the routine's record in this table.
struct RoutineIdTable {
    RoutineRecord** entries = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;  // starts at 20, grows by 20

    // The routine's id, appending it when it has none yet.
    std::int32_t id_of(RoutineRecord* routine);
    // The routine with this id, or null when the id was never handed out.
    RoutineRecord* routine(std::int32_t id) const;
};
extern RoutineIdTable RoutineIds;

// The routine whose code holds `instruction`, or null (used by reports).
RoutineRecord* routine_containing(const ILWord* instruction);
