// The compiler's symbol table.
//
// Every name the compiler knows (keywords, built-ins, the user's variables,
// constants, routines, types, namespaces) and every value the IL refers to
// (literals, temporaries) is one SymbolEntry, numbered from 1 in creation
// order. Names are found through 2003 chained hash buckets; visibility is
// decided at lookup time, and a name is hidden when its file or routine ends
// by unlinking it from its chain. The entries of one name on a chain are
// also linked to each other in chain order, from the name's row in the name
// index, so that a lookup passes no entry of another name. Entries are never
// removed: the whole table is handed to the executor after the last file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/symbol_kinds.h"
#include "frontend/tokens.h"
#include "objects/object.h"

// Entry lengths. A name entry has elements 1..14; a routine (token 27, 501
// or 504) also has the routine elements 15..23; temporaries and literals
// only elements 1..5.
inline constexpr int NAME_ENTRY_LENGTH = 14;
inline constexpr int ROUTINE_ENTRY_LENGTH = 23;
inline constexpr int SHORT_ENTRY_LENGTH = 5;

// Element 4 of temporaries.
inline constexpr int TEMP_FREE = 0;
inline constexpr int TEMP_IN_USE = 1;

// Element 5, `usage`, bits of names. Every 5-element entry starts with 5.
inline constexpr int USAGE_READ = 1;
inline constexpr int USAGE_WRITTEN = 2;
inline constexpr int SHORT_ENTRY_USAGE = 5;

// The `value` of a symbol without a compile-time value. It is the word no
// program value can ever be, so no constant is ever mistaken for it.
inline constexpr object NoValueMark = NO_VALUE;

// The two code lists of a routine (elements 15 and 16), kept apart from the
// entry: only routines with code have them.
struct RoutineCode {
    std::vector<std::int32_t> code;          // 15: {word count, IL words...}
    std::vector<std::int32_t> line_offsets;  // 16: CodeLineIndex of the routine
};

// The fields are ordered and sized to keep the entry small: a program has
// about one entry for every two lines, most of them temporaries and names.
struct SymbolEntry {
    object value;         // 1: compile-time value, or NoValueMark; owns a reference
    int next;             // 2: next entry of the creation-order, temporary or literal chain
                          // 8, the hash chain link, is kept in ChainLink
    int token;            // 9: token the scanner returns for the name
    int var_no;           // 12: ordinal of a parameter or private (from 0)
    int init_level;       // 13: initialization level, -1 = not known to be set
    int type;             // 14: symbol number of the declared type, 0 = none
    std::int16_t hash;    // 10: bucket 1..2003 of `name`
    std::int16_t file_index;  // 6: ActiveFileIndex when created (at most MaxFileNumber)
    std::uint8_t length;  // 14, 23 or 5: how many of the elements exist
    std::uint8_t mode;    // 3: SymbolMode
    std::uint8_t scope;   // 4: SymbolScope; TEMP_FREE / TEMP_IN_USE for temporaries
    std::uint8_t usage;   // 5: USAGE_READ | USAGE_WRITTEN
    std::uint8_t routine_use;  // 11: 0; 1 for _toplevel_ once the parser starts

    // Routine elements (length 23). Element 22 (an empty list) and element
    // 23 (0) never change and are not stored.
    std::int16_t opcode;  // 19: implementing opcode of a built-in, 0 for user routines
    int first_line;       // 17: running line number of the declaration
    int temps;            // 18: first temporary of the routine, chained through `next`
    int arg_count;        // 20: number of parameters
    int effects;          // 21: side-effect mask
    int name_number;      // name entries: the number of `name` in the name index

    std::string_view name;  // 7: the name's bytes, the name index's own copy (empty in 5-element entries)
    std::unique_ptr<RoutineCode> compiled;  // 15, 16: null = no code yet

    bool is_routine() const { return length == ROUTINE_ENTRY_LENGTH; }
    bool has_name() const { return length >= NAME_ENTRY_LENGTH; }
    // The name as a C string, for messages: the index keeps a NUL after it.
    const char* name_text() const { return name.empty() ? "" : name.data(); }
    // The routine's code and line offsets; empty when it has none.
    const std::vector<std::int32_t>& code() const { return compiled ? compiled->code : NoCode; }
    const std::vector<std::int32_t>& line_offsets() const { return compiled ? compiled->line_offsets : NoCode; }

    static const std::vector<std::int32_t> NoCode;
};

// Element 8 of an entry and the link of its name's entries, kept beside the
// entries rather than in them: a lookup reads these 8 bytes of each entry it
// passes, and the links of a chain are packed closely.
struct ChainLink {
    int bucket_next;  // 8: next symbol of the same hash chain
    int name_next;    // next symbol of the same chain with the same name
};

// The entries, in chunks of a fixed number: the table grows without copying
// what it holds or keeping room to spare, an entry never moves, and the
// hand-over can free it a chunk at a time. Freeing an entry releases the
// value it owns. Each chunk holds its entries' chain links in an array of
// their own, so that the links of a chain are packed closely.
class SymbolStore {
public:
    SymbolStore() { reset(); }
    SymbolEntry& operator[](std::size_t s) { return chunks_[s >> ChunkBits]->entries[s & (ChunkSize - 1)]; }
    const SymbolEntry& operator[](std::size_t s) const { return chunks_[s >> ChunkBits]->entries[s & (ChunkSize - 1)]; }
    ChainLink& link(std::size_t s) { return chunks_[s >> ChunkBits]->links[s & (ChunkSize - 1)]; }
    std::size_t size() const { return size_; }
    // Appends an entry with every field 0 and no name, and returns it.
    SymbolEntry& add();
    // Frees every entry and keeps only the unused slot 0.
    void reset();
    // Frees the chunks that hold only entries below s; those entries must
    // not be used again. Returns how many it freed.
    std::size_t release_below(std::size_t s);

private:
    static constexpr std::size_t ChunkBits = 10, ChunkSize = std::size_t(1) << ChunkBits;
    struct Chunk {
        SymbolEntry entries[ChunkSize];
        ChainLink links[ChunkSize];
    };
    void release_chunk(std::size_t c);
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::size_t size_ = 0;
    std::size_t released_ = 0;  // chunks freed by release_below, from the first
};

// SymbolTable[s] is symbol s; slot 0 is unused, so size() - 1 symbols exist.
extern SymbolStore SymbolTable;
inline int SymbolCount() { return int(SymbolTable.size()) - 1; }

inline constexpr int HASH_BUCKET_COUNT = 2003;
// HashBuckets[h], h = 1..2003: first symbol of chain h, or 0. Slot 0 unused.
extern std::array<int, HASH_BUCKET_COUNT + 1> HashBuckets;

// Number of the most recent 14- or 23-element entry (0 before the first).
extern int LastSymbol;
// LastSymbol when the current file began; EndFileScope walks from here.
extern int FileStartSymbol;

// Remembered by InstallPredefinedNames.
extern int TopLevelRoutine;
// The symbol numbers of the eight type names, indexed by TypeNameIndex.
enum TypeNameIndex : int {
    TYPE_OBJECT, TYPE_OBJECT_RU,
    TYPE_ATOM, TYPE_ATOM_RU,
    TYPE_INTEGER, TYPE_INTEGER_RU,
    TYPE_SEQUENCE, TYPE_SEQUENCE_RU,
    TYPE_NAME_COUNT,
};
extern std::array<int, TYPE_NAME_COUNT> TypeNameSymbols;

// The routine being compiled and the number of temporaries made for it.
extern int CurrentRoutine;
extern int TempCount;

// Literal pools. Strings and non-integer numbers share one chain through
// `next` from LiteralPoolHead; integers are kept in IntLiteralValues with the
// symbol of each at the same position of IntLiteralSymbols, newest first.
inline constexpr int LiteralPoolLimit = 20;
extern int LiteralPoolHead;
extern std::vector<std::int32_t> IntLiteralValues;
extern std::vector<int> IntLiteralSymbols;

// Globals of other files seen by the last unqualified LookupName, in chain
// order (the parser lists them for an ambiguous name).
extern std::vector<int> DuplicateGlobals;

// Empties the table (giving its room back), the buckets and the literal
// pools, and forgets every remembered symbol number (start-up; also resets
// between compilations, and frees the table once it is handed over).
void InitSymbolTable();

// Bucket 1..2003 of a non-empty name.
int NameHash(std::string_view name);

// Appends a 14-element entry (its `hash` NameHash(name)) and links it into
// the creation-order chain; the caller puts it on its hash chain with
// HashSymbol. Returns its number.
int NewSymbol(std::string_view name, int var_no, int scope, int token, int type);

// Makes s, which is on no chain, the head of the chain of its bucket.
void HashSymbol(int s);

// Extends a name entry to a routine entry; the routine elements become 0 and
// the lists empty.
void ExtendToRoutine(int s);

// Appends a 5-element entry (usage 5, everything else 0) and returns its
// number. It is not part of the creation-order chain.
int NewShortEntry();

// Finds the symbol an occurrence of `name` stands for. `file` is -1 for an
// unqualified name, else the file number a namespace names. A name that
// finds nothing gets a new entry of scope 9 (undefined), or 10 (multiply
// defined) when several other files' globals matched; either way the answer
// is then {-100, new symbol}.
Token LookupName(std::string_view name, int file);

// Unlinks s from its hash chain; the entry stays in the table.
void UnhashSymbol(int s);

// Reports message 24 when s is declared in the current file and is not
// undefined, multiply defined or predefined.
void CheckNotRedefined(int s);

// Turns the result of looking up a namespace name into the namespace's
// symbol (scope 5, constant mode, token 523). The caller stores the file
// number as its value.
int DeclareNamespace(int s);

// Literal constants (mode 2). An integer literal is returned for v;
// NewAtomLiteral and NewStringLiteral take over the caller's reference to v.
int NewIntegerLiteral(std::int32_t v);
int NewAtomLiteral(object v);
int NewStringLiteral(object v);

// A temporary of CurrentRoutine, in use, with no compile-time value.
int NewTemp();

// Enters every row of PredefinedNameTable; the main file begins after them.
void InstallPredefinedNames();

// Hides the file-local names of the current file (warning about unused
// ones), at the end of the file.
void EndFileScope();
// Hides the parameters and privates of CurrentRoutine (warning about unused
// ones), at the end of the routine declaration.
void EndRoutineScope();

// Adds the "not used" / "never assigned a value" warning s deserves, if any.
void CheckUnusedSymbol(int s);

// The part of a file name after its last '\\', '/' or ':'.
std::string ShortFileName(const std::string& file_name);
