// The bilingual keyword and built-in routine tables.
//
// Every keyword and built-in has an English and a Russian (CP866) row; a
// Russian keyword yields its English twin's token, a Russian built-in its
// twin's opcode, argument count and side-effect mask.
#pragma once

#include <array>

#include "frontend/language.h"

// One row of PredefinedNameTable.
struct PredefinedName {
    const char* name;   // written form, CP866 bytes
    int scope;          // 8 keyword, 7 built-in routine or type
    int token;          // token the scanner returns for the name
    int opcode;         // implementing opcode of a built-in, 0 for keywords
    int arg_count;      // exact number of arguments of a built-in
    int effects;        // side-effect mask copied into the routine's `effects`
};

// Row layout: 1..24 English keywords, 25..48 their Russian twins, 49..114
// English built-ins, 115..180 their Russian twins (row k + 66 is the twin
// of row k), 181 the pseudo-procedure "_toplevel_". The compact source form
// names keywords and built-ins by these row numbers.
inline constexpr int KEYWORD_COUNT = 24;
inline constexpr int BUILTIN_COUNT = 66;
inline constexpr int FIRST_BUILTIN_ROW = 2 * KEYWORD_COUNT + 1;
inline constexpr int TOPLEVEL_ROW = 2 * KEYWORD_COUNT + 2 * BUILTIN_COUNT + 1;
inline constexpr int PREDEFINED_NAME_COUNT = TOPLEVEL_ROW;

// Side-effect masks of built-ins.
inline constexpr int EFFECTS_NONE = 0;
inline constexpr int EFFECTS_IO = 0x20000000;        // touches files, screen or memory
inline constexpr int EFFECTS_ANYTHING = 0x3FFFFFFF;  // runs foreign code or routines by number

// PredefinedNameTable[k] is row k, k = 1..PREDEFINED_NAME_COUNT; row 0 is
// an empty placeholder.
extern const std::array<PredefinedName, PREDEFINED_NAME_COUNT + 1> PredefinedNameTable;

// The words syntax-error messages use for a token.
struct TokenDisplayRow {
    int token;
    MessagePair text;
};

inline constexpr int TOKEN_DISPLAY_COUNT = 59;
extern const std::array<TokenDisplayRow, TOKEN_DISPLAY_COUNT> TokenDisplayTable;
