#include "frontend/symbol_table.h"

#include <algorithm>
#include <cstdint>

#include "frontend/compile_errors.h"
#include "frontend/name_index.h"
#include "frontend/name_tables.h"
#include "frontend/source_files.h"
#include "platform/cp866.h"
#include "objects/compare.h"

const std::vector<std::int32_t> SymbolEntry::NoCode;

SymbolEntry& SymbolStore::add() {
    // A new chunk's entries are value-initialised, and none is used twice.
    if ((size_ & (ChunkSize - 1)) == 0) chunks_.push_back(std::make_unique<Chunk>());
    return (*this)[size_++];
}

void SymbolStore::release_chunk(std::size_t c) {
    if (!chunks_[c]) return;
    const std::size_t end = std::min(size_, (c + 1) * ChunkSize);
    for (std::size_t s = c * ChunkSize; s < end; ++s) release_object((*this)[s].value);
    chunks_[c].reset();
}

void SymbolStore::reset() {
    for (std::size_t c = 0; c < chunks_.size(); ++c) release_chunk(c);
    chunks_.clear();
    size_ = released_ = 0;
    add();
}

std::size_t SymbolStore::release_below(std::size_t s) {
    const std::size_t before = released_;
    for (; released_ < chunks_.size() && (released_ + 1) * ChunkSize <= s; ++released_) release_chunk(released_);
    return released_ - before;
}

SymbolStore SymbolTable;
std::array<int, HASH_BUCKET_COUNT + 1> HashBuckets{};
int LastSymbol = 0;
int FileStartSymbol = 0;
int TopLevelRoutine = 0;
std::array<int, TYPE_NAME_COUNT> TypeNameSymbols{};
int CurrentRoutine = 0;
int TempCount = 0;
int LiteralPoolHead = 0;
std::vector<std::int32_t> IntLiteralValues;
std::vector<int> IntLiteralSymbols;
std::vector<int> DuplicateGlobals;

namespace {

// The eight type names in TypeNameIndex order.
const char* const TypeNames[TYPE_NAME_COUNT] = {
    "object", "объект"_cp866, "atom", "число"_cp866,
    "integer", "целое"_cp866, "sequence", "ряд"_cp866,
};

SymbolEntry& Entry(int s) { return SymbolTable[std::size_t(s)]; }
ChainLink& Link(int s) { return SymbolTable.link(std::size_t(s)); }

// The row of the name index of name entry s.
IndexedName& NameOf(int s) { return IndexedNameAt(Entry(s).name_number); }

}  // namespace

void InitSymbolTable() {
    ClearNameIndex();
    SymbolTable.reset();
    HashBuckets.fill(0);
    LastSymbol = FileStartSymbol = TopLevelRoutine = 0;
    TypeNameSymbols.fill(0);
    CurrentRoutine = TempCount = 0;
    LiteralPoolHead = 0;
    IntLiteralValues.clear();
    IntLiteralSymbols.clear();
    DuplicateGlobals.clear();
}

int NameHash(std::string_view name) {
    // The first, second, third and last bytes and the length spread names
    // of every length over the buckets; 64-bit arithmetic keeps even absurdly
    // long names exact.
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    const std::int64_t n = std::int64_t(name.size());
    if (n == 0) return 1;
    std::int64_t v = std::int64_t(s[n - 1]) * 256 + std::int64_t(s[0]) * 2 + n;
    if (n >= 4) {
        v = v * 64 + s[1];
        v = v * 64 + s[2];
    } else if (n == 3) {
        v = v * 64 + s[1];
    }
    return int(v % HASH_BUCKET_COUNT) + 1;
}

namespace {

// NewSymbol for a name whose number in the name index is known (0 when the
// name is new).
int AppendNameEntry(std::string_view name, int name_number, int var_no, int scope, int token, int type) {
    SymbolEntry& e = SymbolTable.add();
    e.length = NAME_ENTRY_LENGTH;
    e.value = NoValueMark;
    e.mode = MODE_NORMAL;
    e.scope = scope;
    e.file_index = std::int16_t(ActiveFileIndex);
    e.token = token;
    e.hash = std::int16_t(NameHash(name));
    e.var_no = var_no;
    e.init_level = -1;
    e.type = type;
    e.name_number = name_number != 0 ? name_number : AddName(name);
    e.name = IndexedNameAt(e.name_number).text;
    const int s = SymbolCount();
    if (LastSymbol != 0) Entry(LastSymbol).next = s;
    LastSymbol = s;
    return s;
}

}  // namespace

int NewSymbol(std::string_view name, int var_no, int scope, int token, int type) {
    return AppendNameEntry(name, FindName(name), var_no, scope, token, type);
}

void HashSymbol(int s) {
    int& head = HashBuckets[std::size_t(Entry(s).hash)];
    int& first = NameOf(s).first;
    Link(s) = {head, first};
    head = first = s;
}

void ExtendToRoutine(int s) {
    SymbolEntry& e = Entry(s);
    if (e.is_routine()) return;
    e.length = ROUTINE_ENTRY_LENGTH;
    e.compiled.reset();
    e.first_line = e.temps = e.opcode = e.arg_count = e.effects = 0;
}

int NewShortEntry() {
    SymbolEntry& e = SymbolTable.add();
    e.length = SHORT_ENTRY_LENGTH;
    e.usage = SHORT_ENTRY_USAGE;
    return SymbolCount();
}

Token LookupName(std::string_view name, int file) {
    DuplicateGlobals.clear();
    const int n = FindName(name);
    Token other_global{0, 0};  // the candidate of the last other file's global
    // The entries of the name, in the order of its hash chain.
    for (int s = n == 0 ? 0 : IndexedNameAt(n).first; s != 0; s = Link(s).name_next) {
        const SymbolEntry& e = Entry(s);
        const Token candidate{e.token, s};
        if (file != -1) {
            if (e.file_index == file && e.scope == SCOPE_GLOBAL) return candidate;
            continue;
        }
        switch (e.scope) {
        case SCOPE_GLOBAL:
            if (e.file_index == ActiveFileIndex) return candidate;
            DuplicateGlobals.push_back(s);
            other_global = candidate;
            break;
        case SCOPE_LOCAL:
            if (e.file_index == ActiveFileIndex) return candidate;
            break;
        case SCOPE_PREDEFINED:
            // A visible global of another file hides the built-in.
            if (DuplicateGlobals.empty()) return candidate;
            break;
        default:
            return candidate;
        }
    }
    if (DuplicateGlobals.size() == 1) return other_global;
    const int scope = DuplicateGlobals.empty() ? SCOPE_UNDEFINED : SCOPE_MULTIPLY_DEFINED;
    const int s = AppendNameEntry(name, n, 0, scope, TK_VARIABLE, 0);
    HashSymbol(s);
    return {TK_VARIABLE, s};
}

void UnhashSymbol(int s) {
    // An entry already hidden is on neither list; nothing to do.
    int* name_link = &NameOf(s).first;
    while (*name_link != 0 && *name_link != s) name_link = &Link(*name_link).name_next;
    if (*name_link != s) return;
    *name_link = Link(s).name_next;
    int* link = &HashBuckets[std::size_t(Entry(s).hash)];
    while (*link != s) link = &Link(*link).bucket_next;
    *link = Link(s).bucket_next;
}

void CheckNotRedefined(int s) {
    const SymbolEntry& e = Entry(s);
    if (e.scope == SCOPE_UNDEFINED || e.scope == SCOPE_MULTIPLY_DEFINED || e.scope == SCOPE_PREDEFINED) return;
    if (e.file_index == ActiveFileIndex) ReportCompileError(MsgRedefine, e.name_text());
}

int DeclareNamespace(int s) {
    CheckNotRedefined(s);
    if (Entry(s).scope == SCOPE_GLOBAL || Entry(s).scope == SCOPE_PREDEFINED) {
        s = NewSymbol(Entry(s).name, 0, 0, TK_VARIABLE, 0);
        HashSymbol(s);
    }
    SymbolEntry& e = Entry(s);
    e.scope = SCOPE_LOCAL;
    e.mode = MODE_CONSTANT;
    e.token = TK_NAMESPACE;
    return s;
}

int NewIntegerLiteral(std::int32_t v) {
    // A whole number beyond the 31-bit range is not an integer object; it
    // must not be stored as one, or it would read as a reference.
    if (v < INTEGER_MIN || v > INTEGER_MAX) return NewAtomLiteral(new_double(double(v)));
    const auto found = std::find(IntLiteralValues.begin(), IntLiteralValues.end(), v);
    if (found != IntLiteralValues.end()) return IntLiteralSymbols[std::size_t(found - IntLiteralValues.begin())];
    const int s = NewShortEntry();
    Entry(s).mode = MODE_CONSTANT;
    Entry(s).value = v;
    IntLiteralValues.insert(IntLiteralValues.begin(), v);
    IntLiteralSymbols.insert(IntLiteralSymbols.begin(), s);
    // Keep the search short: past the limit only the newest half survives.
    if (IntLiteralValues.size() > std::size_t(LiteralPoolLimit)) {
        IntLiteralValues.resize(LiteralPoolLimit / 2);
        IntLiteralSymbols.resize(LiteralPoolLimit / 2);
    }
    return s;
}

// Strings and non-integer numbers: the first LiteralPoolLimit entries of the
// pool are searched, and a hit moves to the front so that literals used
// often stay within reach.
// Strings of different lengths, the usual case, are told apart without
// comparing them.
static bool SameLiteral(object a, object b) {
    if (is_sequence(a) && is_sequence(b) && sequence_block(a)->length != sequence_block(b)->length) return false;
    return equal(a, b);
}

static int NewPooledLiteral(object v) {
    int previous = 0;
    int s = LiteralPoolHead;
    for (int seen = 0; s != 0 && seen < LiteralPoolLimit; ++seen) {
        SymbolEntry& e = Entry(s);
        if (SameLiteral(e.value, v)) {
            release_object(v);
            if (previous != 0) {
                Entry(previous).next = e.next;
                e.next = LiteralPoolHead;
                LiteralPoolHead = s;
            }
            return s;
        }
        previous = s;
        s = e.next;
    }
    s = NewShortEntry();
    SymbolEntry& e = Entry(s);
    e.mode = MODE_CONSTANT;
    e.value = v;
    e.next = LiteralPoolHead;
    LiteralPoolHead = s;
    return s;
}

int NewAtomLiteral(object v) { return NewPooledLiteral(v); }
int NewStringLiteral(object v) { return NewPooledLiteral(v); }

int NewTemp() {
    SymbolEntry& routine = Entry(CurrentRoutine);
    int s = routine.temps;
    while (s != 0 && Entry(s).scope != TEMP_FREE) s = Entry(s).next;
    if (s == 0) {
        s = NewShortEntry();
        Entry(s).mode = MODE_TEMPORARY;
        Entry(s).next = Entry(CurrentRoutine).temps;
        Entry(CurrentRoutine).temps = s;
        ++TempCount;
    }
    SymbolEntry& t = Entry(s);
    release_object(t.value);
    t.value = NoValueMark;
    t.usage = SHORT_ENTRY_USAGE;
    t.scope = TEMP_IN_USE;
    return s;
}

void InstallPredefinedNames() {
    for (int row = 1; row <= PREDEFINED_NAME_COUNT; ++row) {
        const PredefinedName& p = PredefinedNameTable[std::size_t(row)];
        const int s = NewSymbol(p.name, 0, p.scope, p.token, 0);
        if (IsRoutineToken(p.token)) {
            ExtendToRoutine(s);
            SymbolEntry& e = Entry(s);
            e.opcode = p.opcode;
            e.arg_count = p.arg_count;
            e.effects = p.effects;
        }
        if (p.token == TK_TYPE_NAME) {
            const auto* named = std::find_if(std::begin(TypeNames), std::end(TypeNames),
                                             [&](const char* t) { return Entry(s).name == t; });
            if (named != std::end(TypeNames)) TypeNameSymbols[std::size_t(named - std::begin(TypeNames))] = s;
        } else if (p.token == TK_PROC_NAME && Entry(s).name == "_toplevel_") {
            TopLevelRoutine = s;
        }
        // Predefined names go to the end of their chains, behind every user
        // name that will be put in front later.
        int* link = &HashBuckets[std::size_t(Entry(s).hash)];
        while (*link != 0) link = &Link(*link).bucket_next;
        *link = s;
        int* name_link = &NameOf(s).first;
        while (*name_link != 0) name_link = &Link(*name_link).name_next;
        *name_link = s;
    }
    FileStartSymbol = SymbolCount();
}

void EndFileScope() {
    std::vector<int> hidden;
    for (int s = FileStartSymbol; s != 0; s = Entry(s).next) {
        const SymbolEntry& e = Entry(s);
        if (e.scope != SCOPE_LOCAL || e.file_index != ActiveFileIndex) continue;
        hidden.push_back(s);
        if (e.token == TK_VARIABLE) CheckUnusedSymbol(s);
    }
    // Newest first: what stands before an entry on its chain is mostly newer
    // names of the same file, gone by then, so each is found near the head.
    for (auto s = hidden.rbegin(); s != hidden.rend(); ++s) UnhashSymbol(*s);
}

void EndRoutineScope() {
    for (int s = Entry(CurrentRoutine).next; s != 0 && Entry(s).scope == SCOPE_PRIVATE; s = Entry(s).next) {
        UnhashSymbol(s);
        CheckUnusedSymbol(s);
    }
}

void CheckUnusedSymbol(int s) {
    const SymbolEntry& e = Entry(s);
    const bool file_local = e.scope == SCOPE_LOCAL;
    const bool local_constant = file_local && e.mode == MODE_CONSTANT;
    int problem = 0;
    switch (e.usage) {
    case 0: problem = MsgNotUsed; break;
    case USAGE_READ: problem = MsgNeverAssigned; break;
    case USAGE_WRITTEN: problem = local_constant ? MsgNotUsed : 0; break;
    default: break;
    }
    if (problem == 0) return;
    const std::string file_name =
        ActiveFileIndex >= 1 && std::size_t(ActiveFileIndex) <= SourceFileNames.size()
            ? ShortFileName(SourceFileNames[std::size_t(ActiveFileIndex - 1)])
            : std::string();
    if (file_local) {
        const int kind = local_constant ? MsgLocalConstant : MsgLocalVariable;
        AddWarning(MsgUnusedInFile, MessageText(kind), e.name_text(), file_name, MessageText(problem));
    } else {
        const SymbolEntry& routine = Entry(CurrentRoutine);
        const int kind = e.var_no >= routine.arg_count ? MsgPrivateVariable : MsgParameter;
        AddWarning(MsgUnusedInRoutine, MessageText(kind), e.name_text(), routine.name_text(), file_name,
                   MessageText(problem));
    }
}

std::string ShortFileName(const std::string& file_name) {
    const std::size_t cut = file_name.find_last_of("\\/:");
    return cut == std::string::npos ? file_name : file_name.substr(cut + 1);
}
