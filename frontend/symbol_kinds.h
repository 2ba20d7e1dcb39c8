// The modes and scopes of symbols: elements 3 and 4 of a symbol-table entry,
// kept as they are in the executor's symbol records.
#pragma once

// Element 3, `mode`.
enum SymbolMode : int {
    MODE_NORMAL = 1,
    MODE_CONSTANT = 2,   // literals, declared constants, namespaces
    MODE_TEMPORARY = 3,
};

// Element 4, `scope`, of names.
enum SymbolScope : int {
    SCOPE_LOOP_IN_ROUTINE = 2,   // for-loop variable inside a routine
    SCOPE_PRIVATE = 3,           // parameter or private variable
    SCOPE_LOOP_AT_TOP = 4,       // for-loop variable at file level
    SCOPE_LOCAL = 5,             // file-local; also namespaces
    SCOPE_GLOBAL = 6,
    SCOPE_PREDEFINED = 7,        // built-in routine or type
    SCOPE_KEYWORD = 8,
    SCOPE_UNDEFINED = 9,         // made by a failed lookup
    SCOPE_MULTIPLY_DEFINED = 10, // made by a lookup that found several globals
};
