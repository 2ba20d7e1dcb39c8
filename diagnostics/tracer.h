// The interactive tracer: lines compiled with the trace option stop at a
// screen of their own that shows the source around the line and a panel of
// variables, and wait for a key; or, in file mode, are appended to the
// circular trace file "ctrace.out". The built-in trace() switches the modes.
//
// The executor's entry points (rt_trace, rt_trace_line and the display
// opcodes) are declared in executor/services.h; this header holds the
// tracer's state and the pieces its files share.
#pragma once

#include <cstdint>
#include <string>

#include "executor/handover.h"
#include "objects/object.h"

// No step is pending.
inline constexpr std::int32_t NO_STEP_TARGET = 1000000000;

struct TraceStateRecord {
    bool screen_tracing = false;                // traced lines stop at the trace screen
    bool file_tracing = false;                  // traced lines go to the trace file
    bool trace_allowed = true;                  // cleared for good by the key Q
    bool colour_display = false;                // trace(1) sets it, trace(2) clears it
    std::int32_t current_line = 0;              // the line-table index shown, 0 before the first
    std::int32_t step_target = NO_STEP_TARGET;  // set by the down arrow
    std::intptr_t step_depth = 0;               // the call-stack depth at the down arrow
    bool first_entry = true;                    // the trace screen was never entered
};
extern TraceStateRecord TraceState;

// trace(n): 0 both modes off, 1 screen tracing in colour, 2 screen tracing
// in attribute 7, 3 file tracing; anything else fails.
void trace(object mode);
// The tracer's turn at traced line k.
void TraceLine(std::int32_t k);

// The name of source file `file_number` without its directories.
std::string TracedFileName(int file_number);

// ---- the variable panel (diagnostics/trace_panel.cpp) ------------------------

// Screen geometry, taken from the console each time the trace screen is entered.
struct TraceGeometry {
    int rows, columns;
    int panel_rows;     // min((rows - 1) / 6, 7)
    int panel_columns;  // min(columns / 20, 6)
    int slots;          // panel_rows * panel_columns
    int source_rows;    // rows - panel_rows - 2
};
extern TraceGeometry Geometry;

// Whether the trace screen is the one shown (the display opcodes act only then).
bool TraceScreenShowing();
// The colours of the tracer's text: `colour` when the colour display is on
// and the console has colours, else attribute 7.
unsigned char TraceAttribute(unsigned char colour);

// Empties every slot (first entry of the trace screen).
void ClearPanel();
// Fills the prompt line and the panel with their background and marks every
// slot for redrawing.
void DrawPanelBackground();
// Shows `variable` in the panel; `full_screen` (from the "?" prompt) shows a
// sequence that did not fit on its line on the tracer's second screen.
void DisplayVar(SymbolRecord* variable, bool full_screen);
// Erases every slot holding `symbol`.
void EraseSymbol(const SymbolRecord* symbol);
// Redisplays what is still visible from the current routine, erases what is
// not and fills empty slots with the routine's privates that have a value.
void RefreshPanel();
// The "?" prompt: reads a variable name and shows it, or says it is not defined.
void VariablePrompt();

// ---- the trace file (diagnostics/trace_file.cpp) ------------------------------

// Appends line k to "ctrace.out" (opened at the first call; when it does not
// open, nothing is written).
void WriteTraceFileLine(std::int32_t k);

// ---- the executor's entry points (executor/services.h) ------------------------
void rt_trace(object mode);                            // TRACE
// Called at a traced line k (its index already in the traced-line ring).
void rt_trace_line(std::int32_t k);
void rt_display_var(SymbolRecord* variable);           // DISPLAY_VAR
void rt_erase_private_names(SymbolRecord* routine);    // ERASE_PRIVATE_NAMES
void rt_erase_symbol(SymbolRecord* symbol);            // ERASE_SYMBOL
void rt_update_globals();                              // UPDATE_GLOBALS
