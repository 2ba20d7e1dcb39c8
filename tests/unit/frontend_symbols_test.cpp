// The symbol table: hashing, visibility at lookup, hiding at the end of a
// file or routine, literal pools, temporaries and unused-name warnings; and
// the keyword and built-in tables it is filled from.
#include <set>
#include <tuple>

#include "frontend/name_tables.h"
#include "platform/cp866.h"
#include "source_fixture.h"

namespace {

// Fixture for the tests of the symbol table. The tests act on the front end's own global tables,
// so SetUp puts these back to their starting state. File numbers count from 1: file 1 is main.vnw,
// file 2 is lib/first.vnw and file 3 is c:second.vnw, which warnings shorten to first.vnw and
// second.vnw. The helpers also change global state: Declare and Find leave ActiveFileIndex at the
// file they were given, and DeclareRoutine leaves CurrentRoutine at the new routine.
class SymbolTableTest : public FrontEndFixture {
protected:
    void SetUp() override {
        ResetFrontEnd();
        SourceFileNames = {"main.vnw", "lib/first.vnw", "c:second.vnw"};
        // Temporaries are listed under the current routine, so a test that declares no routine
        // finds its own under TopLevelRoutine.
        CurrentRoutine = TopLevelRoutine;
    }

    // Declares `name` in `file` the way declarations do: a new entry at the
    // head of its chain.
    static int Declare(const std::string& name, int scope, int file, int token = TK_VARIABLE) {
        // NewSymbol is given no file, so the owner of the entry is taken from ActiveFileIndex,
        // which has to be set first.
        ActiveFileIndex = file;
        const int s = NewSymbol(name, 0, scope, token, 0);
        // NewSymbol alone does not make the name findable. HashSymbol links the entry in at the
        // head of its bucket, in front of older entries of the same name.
        HashSymbol(s);
        return s;
    }

    // The symbols on the chain of a bucket, from its head.
    static std::vector<int> Chain(int bucket) {
        std::vector<int> order;
        // Symbol numbers start at 1, so a link of 0 ends the chain.
        for (int s = HashBuckets[bucket]; s != 0; s = SymbolTable.link(s).bucket_next) order.push_back(s);
        return order;
    }

    // Looks a name up as code in `from_file` would, where -1 means that no namespace qualifier was
    // given. This is not a pure query: an unknown name gets a new undefined entry and an ambiguous
    // one a multiply-defined entry, both of which change the chain.
    static Token Find(const std::string& name, int from_file) {
        ActiveFileIndex = from_file;
        return LookupName(name, -1);
    }

    // A routine with `params` parameters followed by the given privates.
    static int DeclareRoutine(const std::string& name, int params, const std::vector<std::string>& privates) {
        // The routine is a global of file 1 and its parameters and privates follow it directly in
        // creation order. EndRoutineScope depends on that order to find them.
        const int r = Declare(name, SCOPE_GLOBAL, 1, TK_PROC_NAME);
        ExtendToRoutine(r);
        SymbolTable[r].arg_count = params;
        for (std::size_t k = 0; k < privates.size(); ++k) {
            const int p = Declare(privates[k], SCOPE_PRIVATE, 1);
            // Parameters and privates share one numbering and one scope, and arg_count tells them
            // apart. With params = 2 and names a, b, c the numbers are 0, 1, 2, so a and b are
            // parameters and c is a private variable.
            SymbolTable[p].var_no = int(k);
        }
        // Left set on return, because NewTemp and EndRoutineScope take no routine argument and
        // work on the current one.
        CurrentRoutine = r;
        return r;
    }

    // Builds the expected text with the compiler's own message format, so that a test spells out
    // only the part that differs from warning to warning.
    static std::string Warning(const std::string& text) { return FormatMessage(MsgWarning, text); }
};

// Checks the symbol number as well as the kind, since several entries of one name can have the
// same kind and only the number shows which of them the lookup chose.
void ExpectToken(Token t, int kind, int symbol) {
    EXPECT_EQ(t.kind, kind);
    EXPECT_EQ(t.symbol, symbol);
}

// ---- hashing -----------------------------------------------------------

TEST(NameHash, FormulaForEveryNameLength) {
    struct Case { std::string name; int bucket; };
    const Case cases[] = {
        {"x", 917},                 // one letter counts twice
        {"if", 286},
        {"end", 1159},
        {"abc", 275},
        {"procedure", 1893},
        {"если"_cp866, 1490},       // bytes above 127 count unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(NameHash(c.name), c.bucket) << c.name;
}

TEST(NameHash, LongNamesStayInRange) {
    // A very long name made of the highest byte value would leave the range if bytes were taken as
    // signed or if the sum overflowed. Buckets are numbered from 1, so 0 is not a valid result
    // either.
    const int h = NameHash(std::string(100000, '\xFF'));
    EXPECT_GE(h, 1);
    EXPECT_LE(h, HASH_BUCKET_COUNT);
}

// ---- the name tables ---------------------------------------------------

TEST(PredefinedNameTable, TwinsShareEverythingButTheName) {
    // The English keywords come first and their Russian twins follow in the same order, so a twin
    // is KEYWORD_COUNT rows further on: "while" is row 10 and "пока" is row 34, 24 rows apart.
    for (int k = 1; k <= KEYWORD_COUNT; ++k) {
        const PredefinedName& en = PredefinedNameTable[k];
        const PredefinedName& ru = PredefinedNameTable[k + KEYWORD_COUNT];
        EXPECT_EQ(en.scope, SCOPE_KEYWORD) << en.name;
        EXPECT_EQ(ru.scope, SCOPE_KEYWORD) << en.name;
        EXPECT_EQ(en.token, ru.token) << en.name;
        // A keyword has no opcode, arguments or effects, so the six fields of both twins are added
        // up and compared with 0 once.
        EXPECT_EQ(en.opcode + en.arg_count + en.effects + ru.opcode + ru.arg_count + ru.effects, 0) << en.name;
    }
    // Built-ins are laid out the same way with a distance of BUILTIN_COUNT: "mf" is row 86 and
    // "мф" is row 152, 66 rows apart. Unlike keywords they have real opcodes and effects, which
    // have to agree between the twins.
    for (int k = FIRST_BUILTIN_ROW; k < FIRST_BUILTIN_ROW + BUILTIN_COUNT; ++k) {
        const PredefinedName& en = PredefinedNameTable[k];
        const PredefinedName& ru = PredefinedNameTable[k + BUILTIN_COUNT];
        EXPECT_EQ(en.scope, SCOPE_PREDEFINED) << en.name;
        EXPECT_TRUE(IsRoutineToken(en.token)) << en.name;
        EXPECT_EQ(std::tie(en.scope, en.token, en.opcode, en.arg_count, en.effects),
                  std::tie(ru.scope, ru.token, ru.opcode, ru.arg_count, ru.effects))
            << en.name;
    }
    // A set drops repeats, so its size reaches the row count only if no spelling occurs twice
    // across both languages. The lookup of each predefined name by its row number, tested further
    // down, depends on this.
    std::set<std::string> names;
    for (int k = 1; k <= PREDEFINED_NAME_COUNT; ++k) names.insert(PredefinedNameTable[k].name);
    EXPECT_EQ(names.size(), std::size_t(PREDEFINED_NAME_COUNT)) << "every spelling is distinct";
}

TEST(PredefinedNameTable, RowsAtFixedPositions) {
    struct Case { int row; const char* name; int token; int opcode; int args; int effects; };
    // Row numbers become symbol numbers when the table is installed, so moving a row changes the
    // symbol of its name. Tests below use such numbers directly, for example 49 for "length" and
    // 25 for "если".
    const Case cases[] = {
        {1, "if", IF, 0, 0, 0},
        {10, "while", WHILE, 0, 0, 0},
        {34, "пока"_cp866, WHILE, 0, 0, 0},
        {24, "xor", XOR, 0, 0, 0},
        {48, "но"_cp866, XOR, 0, 0, 0},
        {38, "и"_cp866, AND, 0, 0, 0},
        {44, "не"_cp866, NOT, 0, 0, 0},
        {49, "length", TK_FUNC_NAME, LENGTH, 1, 0},
        {58, "printf", TK_PROC_NAME, PRINTF, 3, EFFECTS_IO},
        {86, "mf", TK_FUNC_NAME, MACHINE_FUNC, 2, EFFECTS_IO},
        {152, "мф"_cp866, TK_FUNC_NAME, MACHINE_FUNC, 2, EFFECTS_IO},
        {154, "мп"_cp866, TK_PROC_NAME, MACHINE_PROC, 2, EFFECTS_IO},
        {132, "число"_cp866, TK_TYPE_NAME, IS_AN_ATOM, 1, 0},
        {169, "процедура_Си"_cp866, TK_PROC_NAME, C_PROC, 2, EFFECTS_ANYTHING},
        {180, "платформа"_cp866, TK_FUNC_NAME, PLATFORM, 0, 0},
        {181, "_toplevel_", TK_PROC_NAME, 0, 0, EFFECTS_ANYTHING},
    };
    for (const Case& c : cases) {
        const PredefinedName& p = PredefinedNameTable[c.row];
        EXPECT_STREQ(p.name, c.name) << c.row;
        EXPECT_EQ(std::tie(p.token, p.opcode, p.arg_count, p.effects), std::tie(c.token, c.opcode, c.args, c.effects))
            << c.row;
    }
}

TEST(PredefinedNameTable, SideEffectMasks) {
    const std::set<std::string> io = {"puts", "position", "print", "printf", "clear_screen", "getc", "gets",
                                      "open", "close", "system", "machine_func", "mf", "machine_proc", "mp",
                                      "abort", "poke", "call", "pixel", "mem_copy", "mem_set", "poke4",
                                      "system_exec"};
    const std::set<std::string> anything = {"c_proc", "c_func", "call_proc", "call_func"};
    // Only the English rows are walked, since the twin test already ties the Russian ones to them.
    // A built-in named in neither set must have no effects at all, so a new one that has some must
    // be added to a set here.
    for (int k = FIRST_BUILTIN_ROW; k < FIRST_BUILTIN_ROW + BUILTIN_COUNT; ++k) {
        const std::string name = PredefinedNameTable[k].name;
        const int expected = io.count(name) ? EFFECTS_IO : anything.count(name) ? EFFECTS_ANYTHING : 0;
        EXPECT_EQ(PredefinedNameTable[k].effects, expected) << name;
    }
}

TEST(TokenDisplayTable, OneRowPerTokenWithBothLanguages) {
    std::set<int> tokens;
    for (const TokenDisplayRow& row : TokenDisplayTable) {
        tokens.insert(row.token);
        EXPECT_NE(row.text.english[0], '\0');
        EXPECT_NE(row.text.russian[0], '\0');
    }
    // Equal sizes mean that no token has two rows.
    EXPECT_EQ(tokens.size(), TokenDisplayTable.size());
    // This table counts its rows from 0, unlike PredefinedNameTable, whose first name is row 1.
    // The spot checks catch a row put in or taken out before them, which the count alone would not
    // show.
    EXPECT_EQ(TokenDisplayTable[0].token, AND);
    EXPECT_STREQ(TokenDisplayTable[0].text.russian, "'и-and'"_cp866);
    EXPECT_EQ(TokenDisplayTable[21].token, GREATEREQ);
    EXPECT_STREQ(TokenDisplayTable[21].text.english, "'>='");
    EXPECT_STREQ(TokenDisplayTable[21].text.russian, "'>= или !<'"_cp866);
    EXPECT_STREQ(TokenDisplayTable[29].text.russian, "'<= или !>'"_cp866);
    EXPECT_EQ(TokenDisplayTable[33].token, CC_NEWLINE);
    EXPECT_STREQ(TokenDisplayTable[33].text.english, "end-of-line");
    EXPECT_EQ(TokenDisplayTable[58].token, TK_QUESTION);
}

// ---- installing the predefined names -----------------------------------

TEST_F(SymbolTableTest, PredefinedNamesAreSymbolsInRowOrder) {
    // Row k of the table becomes symbol k. LastSymbol is the tail of the creation-order chain, and
    // FileStartSymbol marks the entry after which the symbols of the current file begin, so the
    // predefined names lie outside what the end of a file looks through.
    EXPECT_EQ(SymbolCount(), PREDEFINED_NAME_COUNT);
    EXPECT_EQ(LastSymbol, PREDEFINED_NAME_COUNT);
    EXPECT_EQ(FileStartSymbol, PREDEFINED_NAME_COUNT);
    EXPECT_EQ(TopLevelRoutine, TOPLEVEL_ROW);
    for (int k = 1; k <= PREDEFINED_NAME_COUNT; ++k) {
        const PredefinedName& row = PredefinedNameTable[k];
        const SymbolEntry& e = SymbolTable[k];
        EXPECT_EQ(e.name, row.name);
        // The entries are chained in creation order through `next`, and 0 ends the chain at the
        // last predefined name.
        EXPECT_EQ(e.next, k < PREDEFINED_NAME_COUNT ? k + 1 : 0);
        // Names of routines get the longer entry from the start, because it has room for fields
        // that plain names lack.
        EXPECT_EQ(e.length, IsRoutineToken(row.token) ? ROUTINE_ENTRY_LENGTH : NAME_ENTRY_LENGTH) << row.name;
        EXPECT_EQ(std::tie(e.opcode, e.arg_count, e.effects), std::tie(row.opcode, row.arg_count, row.effects))
            << row.name;
        EXPECT_EQ(e.value, NoValueMark);
        EXPECT_EQ(e.init_level, -1);
        ExpectToken(Find(row.name, 1), row.token, k);
    }
    EXPECT_EQ(SymbolCount(), PREDEFINED_NAME_COUNT) << "finding a predefined name adds nothing";
}

TEST_F(SymbolTableTest, RussianAndEnglishSpellingsGiveTheSameToken) {
    const std::pair<std::string, std::string> twins[] = {
        {"while", "пока"_cp866}, {"do", "цикл"_cp866}, {"end", "стоп"_cp866}, {"xor", "но"_cp866}};
    for (const auto& [en, ru] : twins) EXPECT_EQ(Find(en, 1).kind, Find(ru, 1).kind) << en;
    // The short Russian spelling is compared with the long English one. They are two separate
    // symbols, so only the fields that decide what a call does have to match.
    const int mf = Find("мф"_cp866, 1).symbol;
    const int machine_func = Find("machine_func", 1).symbol;
    EXPECT_EQ(std::tie(SymbolTable[mf].opcode, SymbolTable[mf].arg_count, SymbolTable[mf].effects),
              std::tie(SymbolTable[machine_func].opcode, SymbolTable[machine_func].arg_count,
                       SymbolTable[machine_func].effects));
}

TEST_F(SymbolTableTest, TypeNamesAreRemembered) {
    // The symbols come in pairs of an English type name and its Russian twin, 66 apart: 54 and
    // 120, 66 and 132, 51 and 117, 52 and 118. The order of the pairs is part of what is checked.
    const std::array<int, TYPE_NAME_COUNT> expected = {54, 120, 66, 132, 51, 117, 52, 118};
    EXPECT_EQ(TypeNameSymbols, expected);
    for (int s : TypeNameSymbols) {
        EXPECT_EQ(SymbolTable[s].token, TK_TYPE_NAME);
        EXPECT_EQ(SymbolTable[s].arg_count, 1);
    }
}

// ---- lookup and visibility ---------------------------------------------

TEST_F(SymbolTableTest, UnknownNameBecomesUndefinedEntryAtChainHead) {
    const Token t = Find("foo", 1);
    ExpectToken(t, TK_VARIABLE, PREDEFINED_NAME_COUNT + 1);
    const SymbolEntry& e = SymbolTable[t.symbol];
    EXPECT_EQ(e.scope, SCOPE_UNDEFINED);
    EXPECT_EQ(e.length, NAME_ENTRY_LENGTH);
    EXPECT_EQ(HashBuckets[NameHash("foo")], t.symbol);
    EXPECT_EQ(LastSymbol, t.symbol);
    // The entry that was last until now must point to the new one, or a walk in creation order
    // would miss it.
    EXPECT_EQ(SymbolTable[PREDEFINED_NAME_COUNT].next, t.symbol);
    // The undefined entry is found again from another file, so a name used in several places
    // before its declaration gets one entry and not one for each use.
    ExpectToken(Find("foo", 2), TK_VARIABLE, t.symbol);
}

TEST_F(SymbolTableTest, FileLocalNameOnlyInItsOwnFile) {
    // The local stands at the head of the chain, in front of the built-in (symbol 49). A lookup
    // from file 1 or 3 has to step over it and go on, not stop at the first entry with that name.
    const int mine = Declare("length", SCOPE_LOCAL, 2, TK_FUNC_NAME);
    ExpectToken(Find("length", 2), TK_FUNC_NAME, mine);
    ExpectToken(Find("length", 1), TK_FUNC_NAME, 49);
    ExpectToken(Find("length", 3), TK_FUNC_NAME, 49);
}

TEST_F(SymbolTableTest, GlobalOfOneFileHidesTheBuiltinEverywhere) {
    const int g = Declare("length", SCOPE_GLOBAL, 2, TK_FUNC_NAME);
    for (int file : {1, 2, 3}) {
        ExpectToken(Find("length", file), TK_FUNC_NAME, g);
        // DuplicateGlobals holds the globals of other files that matched. File 2 finds its own
        // global, so the list is empty there, and since the lookup from file 1 has just put g in
        // it, this also shows that each lookup starts the list afresh.
        EXPECT_EQ(DuplicateGlobals, (file == 2 ? std::vector<int>{} : std::vector<int>{g}));
    }
}

TEST_F(SymbolTableTest, GlobalsOfTwoOtherFilesAreAmbiguous) {
    const int x2 = Declare("x", SCOPE_GLOBAL, 2);
    const int x3 = Declare("x", SCOPE_GLOBAL, 3);
    ExpectToken(Find("x", 2), TK_VARIABLE, x2);
    ExpectToken(Find("x", 3), TK_VARIABLE, x3);
    // File 1 owns neither x, so neither wins: the answer is a separate entry marked
    // SCOPE_MULTIPLY_DEFINED. The candidates are listed in chain order, newest first, hence x3
    // before x2.
    const Token t = Find("x", 1);
    EXPECT_EQ(t.kind, TK_VARIABLE);
    EXPECT_EQ(SymbolTable[t.symbol].scope, SCOPE_MULTIPLY_DEFINED);
    EXPECT_EQ(DuplicateGlobals, (std::vector<int>{x3, x2}));
}

TEST_F(SymbolTableTest, AlwaysVisibleScopes) {
    // The entries belong to file 2 and are found from file 3, so for these scopes the file is not
    // compared. They disappear only when they are taken off the chain.
    for (int scope : {SCOPE_LOOP_IN_ROUTINE, SCOPE_PRIVATE, SCOPE_LOOP_AT_TOP}) {
        const std::string name = "v" + std::to_string(scope);
        const int s = Declare(name, scope, 2);
        ExpectToken(Find(name, 3), TK_VARIABLE, s);
    }
    ExpectToken(Find("если"_cp866, 3), IF, 25);
}

TEST_F(SymbolTableTest, QualifiedLookupFindsOnlyThatFilesGlobal) {
    const int g = Declare("x", SCOPE_GLOBAL, 2);
    Declare("y", SCOPE_LOCAL, 2);
    ActiveFileIndex = 1;
    ExpectToken(LookupName("x", 2), TK_VARIABLE, g);
    // Even when file 2 itself asks, a name qualified with its own number does not reach its local
    // y. Qualified lookup accepts globals of that file only, and a built-in such as length does
    // not count as one.
    ActiveFileIndex = 2;
    const Token local = LookupName("y", 2);
    EXPECT_EQ(SymbolTable[local.symbol].scope, SCOPE_UNDEFINED);
    const Token builtin = LookupName("length", 2);
    EXPECT_EQ(SymbolTable[builtin.symbol].scope, SCOPE_UNDEFINED);
}

TEST_F(SymbolTableTest, UnhashedSymbolStaysInTableButIsNotFound) {
    const int a = Declare("z", SCOPE_LOCAL, 1);
    const int b = Declare("z", SCOPE_LOCAL, 2);
    const int c = Declare("z", SCOPE_LOCAL, 3);
    // Chain order is c, b, a at this point. Taking b out has to join c to a, and a second call for
    // b must not disturb that link.
    UnhashSymbol(b);  // the middle of the chain
    UnhashSymbol(b);  // already hidden: nothing changes
    ExpectToken(Find("z", 1), TK_VARIABLE, a);
    ExpectToken(Find("z", 3), TK_VARIABLE, c);
    UnhashSymbol(c);  // the head of the chain
    ExpectToken(Find("z", 1), TK_VARIABLE, a);
    EXPECT_EQ(SymbolTable[b].name, "z");
    // File 2 had only the hidden z, so the lookup falls through to a new undefined entry and does
    // not bring the old one back.
    EXPECT_EQ(SymbolTable[Find("z", 2).symbol].scope, SCOPE_UNDEFINED);
}

// Names that agree with a keyword in length and in the bytes the hash reads
// crowd its chain, as the numbered names of a long program do: every name
// there, and the keyword behind them, is still told apart.
TEST_F(SymbolTableTest, CrowdedChainKeepsEveryNamesAnswer) {
    const int bucket = NameHash("while");
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'z'; ++c)
        if (c != 'l') names.push_back(std::string("whi") + c + "e");
    // If the hash came to read the fourth byte, the names would spread over several buckets and
    // the test would no longer exercise a crowded chain, so this is asserted before anything else.
    for (const std::string& name : names) ASSERT_EQ(NameHash(name), bucket);
    std::vector<int> globals;
    for (const std::string& name : names) globals.push_back(Declare(name, SCOPE_GLOBAL, 1));
    // The first three names get special roles. "whiae" is a global of file 1 with a local of file
    // 2 over it, "whibe" is hidden, and "whice" is a global of both file 1 and file 3. The loop
    // below therefore starts at index 3, with the names that have a single entry.
    const int shadow = Declare(names[0], SCOPE_LOCAL, 2);
    const int twin = Declare(names[2], SCOPE_GLOBAL, 3);
    UnhashSymbol(globals[1]);

    ExpectToken(Find("while", 2), WHILE, Find("while", 1).symbol);
    EXPECT_EQ(SymbolTable[Find("while", 3).symbol].scope, SCOPE_KEYWORD);
    for (std::size_t k = 3; k < names.size(); ++k) {
        ExpectToken(Find(names[k], 1), TK_VARIABLE, globals[k]);
        ExpectToken(Find(names[k], 2), TK_VARIABLE, globals[k]);
        EXPECT_EQ(DuplicateGlobals, std::vector<int>{globals[k]});
    }
    ExpectToken(Find(names[0], 1), TK_VARIABLE, globals[0]);
    ExpectToken(Find(names[0], 2), TK_VARIABLE, shadow);
    ExpectToken(Find(names[2], 3), TK_VARIABLE, twin);
    const Token ambiguous = Find(names[2], 2);
    EXPECT_EQ(DuplicateGlobals, (std::vector<int>{twin, globals[2]}));
    EXPECT_EQ(SymbolTable[ambiguous.symbol].scope, SCOPE_MULTIPLY_DEFINED);
    // A second ambiguous lookup from the same file returns the entry made by the first one, so
    // repeated uses do not pile up multiply-defined entries.
    ExpectToken(Find(names[2], 2), TK_VARIABLE, ambiguous.symbol);
    const Token hidden = Find(names[1], 1);
    EXPECT_EQ(SymbolTable[hidden.symbol].scope, SCOPE_UNDEFINED);
    EXPECT_EQ(HashBuckets[bucket], hidden.symbol);

    // Find leaves file 2 active, so the namespace belongs to file 2. The name it found is a global
    // of file 1, which must stay as it is: file 1 goes on seeing its variable while file 2 sees
    // the namespace.
    const int ns = DeclareNamespace(Find(names[3], 2).symbol);
    ExpectToken(Find(names[3], 2), TK_NAMESPACE, ns);
    ExpectToken(Find(names[3], 1), TK_VARIABLE, globals[3]);
    ActiveFileIndex = 2;
    ExpectToken(LookupName(names[4], 1), TK_VARIABLE, globals[4]);
}

// The chain of a bucket keeps its order (each new entry in front, the
// built-ins behind) while entries of several names on it are hidden and put
// back, and every lookup, which passes only the entries of its own name,
// answers as a walk of that chain would.
TEST_F(SymbolTableTest, ChainOrderHoldsWhileEntriesAreHiddenAndShown) {
    const int bucket = NameHash("while");
    const std::vector<int> builtins = Chain(bucket);
    const int keyword = Find("while", 1).symbol;
    const int a1 = Declare("whiae", SCOPE_GLOBAL, 1);
    const int own = Declare("while", SCOPE_LOCAL, 2);
    const int a3 = Declare("whiae", SCOPE_GLOBAL, 3);
    const int b2 = Declare("whibe", SCOPE_LOCAL, 2);
    // Before this the chain reads b2, a3, own, a1, then the built-ins. Hiding own and a1 leaves
    // b2, a3, and showing own again puts it at the head and not back in its old place, which gives
    // own, b2, a3.
    UnhashSymbol(own);
    UnhashSymbol(a1);  // the last user entry before the built-ins
    HashSymbol(own);   // shown again: now in front of every entry
    std::vector<int> expected = {own, b2, a3};
    expected.insert(expected.end(), builtins.begin(), builtins.end());
    EXPECT_EQ(Chain(bucket), expected);

    // File 2's local "while" wins over the keyword in file 2 alone; file 1 still gets the keyword.
    ExpectToken(Find("while", 2), TK_VARIABLE, own);
    ExpectToken(Find("while", 1), WHILE, keyword);
    ExpectToken(Find("whiae", 1), TK_VARIABLE, a3);
    EXPECT_EQ(DuplicateGlobals, std::vector<int>{a3});
    ExpectToken(Find("whibe", 2), TK_VARIABLE, b2);
    const Token unknown = Find("whibe", 1);  // b2 is file 2's own
    EXPECT_EQ(SymbolTable[unknown.symbol].scope, SCOPE_UNDEFINED);
    EXPECT_EQ(Chain(bucket).front(), unknown.symbol);
    // While a1 was hidden, file 1 reached a3 as another file's global. With a1 back, file 1 has a
    // global of its own, which settles the lookup and leaves the duplicate list empty.
    HashSymbol(a1);
    ExpectToken(Find("whiae", 1), TK_VARIABLE, a1);
    EXPECT_EQ(DuplicateGlobals, std::vector<int>{});
}

// ---- declarations ------------------------------------------------------

TEST_F(SymbolTableTest, RedefinitionInTheSameFileIsAnError) {
    const int s = Declare("twice", SCOPE_LOCAL, 1);
    ActiveFileIndex = 1;
    // A redefinition ends the process, so the block runs in a child process and the changes to
    // stdin and the working directory stay there. With stdin at /dev/null a wait for input ends at
    // once, and the temporary directory takes whatever is written to the current one. Exit code 2
    // means the setup failed, so it can't be mistaken for the expected 1.
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            char dir[] = "/tmp/vorlan_symbols_XXXXXX";
            if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::exit(2);
            CheckNotRedefined(s);
        },
        ::testing::ExitedWithCode(1), "attempt to redefine twice");
}

TEST_F(SymbolTableTest, RedeclaringIsFreeOverBuiltinsAndOtherFiles) {
    const int other = Declare("elsewhere", SCOPE_GLOBAL, 2);
    ActiveFileIndex = 1;
    // Three entries that may be declared over: a global of another file, a built-in, and the
    // undefined entry that a first use leaves behind. A reported error would also end the test
    // here, as the test above shows.
    CheckNotRedefined(other);
    CheckNotRedefined(49);  // length
    CheckNotRedefined(Find("fresh", 1).symbol);
    EXPECT_EQ(ErrorCount, 0);
}

TEST_F(SymbolTableTest, NamespaceOverAnotherFilesGlobalGetsItsOwnEntry) {
    const int g = Declare("ns", SCOPE_GLOBAL, 2);
    const Token found = Find("ns", 1);
    ASSERT_EQ(found.symbol, g);
    // The lookup handed over file 2's global. Turning that entry itself into a namespace would
    // change file 2's variable, so file 1 gets a new local entry instead.
    const int n = DeclareNamespace(found.symbol);
    EXPECT_NE(n, g);
    EXPECT_EQ(SymbolTable[g].scope, SCOPE_GLOBAL);
    const SymbolEntry& e = SymbolTable[n];
    EXPECT_EQ(std::tie(e.scope, e.mode, e.token, e.file_index), std::make_tuple(SCOPE_LOCAL, MODE_CONSTANT, TK_NAMESPACE, 1));
    ExpectToken(Find("ns", 1), TK_NAMESPACE, n);

    const Token fresh = Find("other_ns", 1);
    // A name that was unknown until now has an undefined entry nobody has declared, so it is
    // turned into the namespace in place and the symbol number stays the same.
    EXPECT_EQ(DeclareNamespace(fresh.symbol), fresh.symbol);
    EXPECT_EQ(SymbolTable[fresh.symbol].token, TK_NAMESPACE);
}

// ---- literal pools -----------------------------------------------------

TEST_F(SymbolTableTest, IntegerLiteralsAreSharedWhileInThePool) {
    std::vector<int> symbols;
    // Fills the pool exactly to its limit of 20. Value v is at symbols[v - 1], and the oldest
    // literal, 1, can still be found afterwards.
    for (int v = 1; v <= LiteralPoolLimit; ++v) symbols.push_back(NewIntegerLiteral(v));
    EXPECT_EQ(NewIntegerLiteral(1), symbols[0]);
    const SymbolEntry& e = SymbolTable[symbols[0]];
    EXPECT_EQ(std::tie(e.length, e.mode, e.value, e.usage), std::make_tuple(SHORT_ENTRY_LENGTH, MODE_CONSTANT, 1, 5));
    EXPECT_EQ(LastSymbol, PREDEFINED_NAME_COUNT) << "literals are not in the creation-order chain";

    // The 21st literal goes over the limit and the pool is cut to the newest ten. So 12 still
    // gives its old symbol, symbols[11], while 11 has dropped out and gets a second entry with the
    // same value.
    const int s21 = NewIntegerLiteral(21);  // cuts the pool to 21, 20, ..., 12
    EXPECT_EQ(NewIntegerLiteral(21), s21);
    EXPECT_EQ(NewIntegerLiteral(12), symbols[11]);
    const int again = NewIntegerLiteral(11);
    EXPECT_NE(again, symbols[10]);
    EXPECT_EQ(SymbolTable[again].value, 11);

    // A whole number past the 31-bit range is kept as an atom.
    const object big = SymbolTable[NewIntegerLiteral(INTEGER_MAX + 1)].value;
    ASSERT_TRUE(is_atom_block(big));
    // INTEGER_MAX is 1073741823, that is 2^30 - 1, so one more is the first whole number that no
    // longer fits.
    EXPECT_EQ(atom_value(big), 1073741824.0);
}

TEST_F(SymbolTableTest, StringAndAtomLiteralsShareABoundedPool) {
    const int abc = NewStringLiteral(new_string("abc"));
    EXPECT_EQ(NewStringLiteral(new_string("abc")), abc) << "equal by value, not by identity";
    const int half = NewAtomLiteral(new_double(2.5));
    EXPECT_EQ(NewAtomLiteral(new_double(2.5)), half);
    EXPECT_NE(half, abc);
    // The atom went in front of the string, which shows that both kinds are kept in the same list
    // and count towards the same limit.
    EXPECT_EQ(LiteralPoolHead, half);

    // abc is the 20th entry after 18 more: still found, and moved to the front.
    for (int k = 0; k < LiteralPoolLimit - 2; ++k) NewStringLiteral(new_string(("s" + std::to_string(k)).c_str()));
    // The pool now holds half and 18 new strings in front of abc, which makes it number 20, the
    // last place that is searched. Being found moves it to the head, so literals in frequent use
    // stay within reach.
    EXPECT_EQ(NewStringLiteral(new_string("abc")), abc);
    EXPECT_EQ(LiteralPoolHead, abc);

    // Behind 20 newer entries it is out of reach and gets a new entry.
    for (int k = 0; k < LiteralPoolLimit; ++k) NewStringLiteral(new_string(("t" + std::to_string(k)).c_str()));
    // Twenty newer strings put abc at place 21. The result is a second constant with the same
    // value, so equal literals do not always share a symbol, and comparing symbol numbers does not
    // compare values.
    const int duplicate = NewStringLiteral(new_string("abc"));
    EXPECT_NE(duplicate, abc);
    EXPECT_EQ(SymbolTable[duplicate].mode, MODE_CONSTANT);
}

// ---- temporaries -------------------------------------------------------

TEST_F(SymbolTableTest, FreedTemporariesAreReused) {
    const int t1 = NewTemp();
    const int t2 = NewTemp();
    EXPECT_NE(t1, t2);
    EXPECT_EQ(TempCount, 2);
    // A routine keeps its temporaries in a list of its own, headed by `temps` and linked through
    // `next`, with the newest first.
    EXPECT_EQ(SymbolTable[TopLevelRoutine].temps, t2);
    EXPECT_EQ(SymbolTable[t2].next, t1);
    const SymbolEntry& e = SymbolTable[t1];
    EXPECT_EQ(std::tie(e.length, e.mode, e.scope, e.usage, e.value),
              std::make_tuple(SHORT_ENTRY_LENGTH, MODE_TEMPORARY, TEMP_IN_USE, SHORT_ENTRY_USAGE, NoValueMark));

    // A temporary is given back just by marking its scope TEMP_FREE; it stays in the list. NewTemp
    // then finds it, sets its usage again and leaves TempCount alone, since no new entry was made.
    SymbolTable[t1].scope = TEMP_FREE;
    SymbolTable[t1].usage = 1;
    EXPECT_EQ(NewTemp(), t1);
    EXPECT_EQ(SymbolTable[t1].usage, SHORT_ENTRY_USAGE);
    EXPECT_EQ(TempCount, 2);
    SymbolTable[t1].scope = SymbolTable[t2].scope = TEMP_FREE;
    EXPECT_EQ(NewTemp(), t2) << "the newest free temporary comes first";

    // t1 is free at this point, but it belongs to the top level. A temporary is reused only within
    // the routine that lists it, so p gets a new one.
    const int r = DeclareRoutine("p", 0, {});
    const int own = NewTemp();
    EXPECT_NE(own, t1);
    EXPECT_EQ(SymbolTable[r].temps, own);
}

// The table grows a chunk at a time: entries keep their place as it grows,
// and the hand-over frees it from the front while the rest stays readable.
TEST_F(SymbolTableTest, EntriesKeepTheirPlaceAndAreFreedFromTheFront) {
    const int first = Declare("first", SCOPE_GLOBAL, 1);
    // Keeps the address and not just the number: references to entries are held across
    // declarations, so growing the table must not move what is already in it.
    const SymbolEntry* place = &SymbolTable[first];
    std::vector<int> names;
    for (int k = 0; k < 3000; ++k) names.push_back(Declare("v" + std::to_string(k), SCOPE_GLOBAL, 1));
    EXPECT_EQ(&SymbolTable[first], place);
    for (int k = 0; k < 3000; k += 7) ExpectToken(Find("v" + std::to_string(k), 1), TK_VARIABLE, names[k]);
    const int last = names.back();
    // Frees the entries numbered below `last`. Symbol numbers do not shift and the count does not
    // go down, so the remaining entry is still reached by its old number.
    SymbolTable.release_below(std::size_t(last));
    EXPECT_EQ(SymbolTable[last].name, "v2999");
    EXPECT_EQ(SymbolCount(), last);
    // The freed entries can't be used any more, so the table is emptied before the test ends.
    InitSymbolTable();
    EXPECT_EQ(SymbolCount(), 0);
}

// ---- hiding and unused-name warnings -----------------------------------

TEST_F(SymbolTableTest, EndFileScopeHidesTheFilesLocals) {
    // file 2 begins
    FileStartSymbol = LastSymbol;
    // FileStartSymbol was set just before, so the four names declared from here on are the ones
    // EndFileScope looks at. Only locals are hidden, and only unused local variables draw a
    // warning: helper is read and written, shared is global and local_proc is a routine.
    const int used = Declare("helper", SCOPE_LOCAL, 2);
    SymbolTable[used].usage = USAGE_READ | USAGE_WRITTEN;
    const int unused = Declare("spare", SCOPE_LOCAL, 2);
    const int global = Declare("shared", SCOPE_GLOBAL, 2);
    const int routine = Declare("local_proc", SCOPE_LOCAL, 2, TK_PROC_NAME);
    ActiveFileIndex = 2;
    EndFileScope();

    for (const char* name : {"helper", "spare", "local_proc"})
        EXPECT_EQ(SymbolTable[Find(name, 2).symbol].scope, SCOPE_UNDEFINED) << name;
    ExpectToken(Find("shared", 1), TK_VARIABLE, global);
    // Hiding takes an entry off its chain but leaves it in the table, name and scope included, so
    // code that already refers to it by number keeps working.
    EXPECT_EQ(SymbolTable[unused].name, "spare");
    EXPECT_EQ(SymbolTable[routine].scope, SCOPE_LOCAL);
    EXPECT_EQ(PendingWarnings, std::vector<std::string>{Warning("local variable spare in first.vnw is not used")});
}

// Locals that share one chain with a global, with another file's entry and
// with the keyword behind them all leave it at the end of the file, and the
// warnings still come in the order the names were declared.
TEST_F(SymbolTableTest, EndFileScopeEmptiesASharedChainOfItsLocals) {
    const int bucket = NameHash("while");
    const std::vector<int> builtins = Chain(bucket);
    const int other = Declare("whife", SCOPE_LOCAL, 1);
    FileStartSymbol = LastSymbol;  // file 2 begins
    Declare("whiae", SCOPE_LOCAL, 2);
    const int global = Declare("whibe", SCOPE_GLOBAL, 2);
    Declare("whice", SCOPE_LOCAL, 2);
    Declare("whiae", SCOPE_LOCAL, 2, TK_PROC_NAME);  // not a variable: no warning
    Declare("whide", SCOPE_LOCAL, 2);
    ActiveFileIndex = 2;
    // The chain before this is whide, whiae (the routine), whice, whibe, whiae, whife and the
    // built-ins. The four locals of file 2 lie on both sides of its global, so the links have to
    // be mended around whibe, and whife stays because it was declared before the file began.
    EndFileScope();

    std::vector<int> expected = {global, other};
    expected.insert(expected.end(), builtins.begin(), builtins.end());
    EXPECT_EQ(Chain(bucket), expected);
    ExpectToken(Find("whibe", 1), TK_VARIABLE, global);
    ExpectToken(Find("whife", 1), TK_VARIABLE, other);
    EXPECT_EQ(PendingWarnings, (std::vector<std::string>{
                                   Warning("local variable whiae in first.vnw is not used"),
                                   Warning("local variable whice in first.vnw is not used"),
                                   Warning("local variable whide in first.vnw is not used"),
                               }));
}

TEST_F(SymbolTableTest, EndRoutineScopeHidesParametersAndPrivates) {
    DeclareRoutine("p", 2, {"a", "b", "c"});
    // The three names get three different usages: a is read and written and draws no warning, b is
    // only read and so is never assigned, and c is left untouched and so is not used.
    SymbolTable[Find("a", 1).symbol].usage = USAGE_READ | USAGE_WRITTEN;
    SymbolTable[Find("b", 1).symbol].usage = USAGE_READ;
    // The loop variable ends the run of privates that directly follows the routine. Neither i nor
    // d, which is private but declared after it, is hidden by EndRoutineScope.
    const int loop = Declare("i", SCOPE_LOOP_IN_ROUTINE, 1);
    const int after_loop = Declare("d", SCOPE_PRIVATE, 1);
    EndRoutineScope();

    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(SymbolTable[Find(name, 1).symbol].scope, SCOPE_UNDEFINED);
    ExpectToken(Find("i", 1), TK_VARIABLE, loop);
    ExpectToken(Find("d", 1), TK_VARIABLE, after_loop);
    EXPECT_EQ(PendingWarnings, (std::vector<std::string>{
                                   Warning("parameter b in p() in main.vnw is never assigned a value"),
                                   Warning("private variable c in p() in main.vnw is not used"),
                               }));
}

TEST_F(SymbolTableTest, UnusedSymbolWarningByKindAndUsage) {
    struct Case { int scope; int mode; int usage; const char* warning; };
    // A variable that is written but never read draws no warning, while a constant in the same
    // state does: its declaration is what writes it, so for a constant only a read counts as use.
    const Case cases[] = {
        {SCOPE_LOCAL, MODE_NORMAL, 0, "local variable n in second.vnw is not used"},
        {SCOPE_LOCAL, MODE_NORMAL, USAGE_READ, "local variable n in second.vnw is never assigned a value"},
        {SCOPE_LOCAL, MODE_NORMAL, USAGE_WRITTEN, nullptr},
        {SCOPE_LOCAL, MODE_NORMAL, USAGE_READ | USAGE_WRITTEN, nullptr},
        {SCOPE_LOCAL, MODE_CONSTANT, USAGE_WRITTEN, "local constant n in second.vnw is not used"},
        {SCOPE_LOCAL, MODE_CONSTANT, USAGE_READ | USAGE_WRITTEN, nullptr},
        {SCOPE_PRIVATE, MODE_NORMAL, USAGE_WRITTEN, nullptr},
        {SCOPE_PRIVATE, MODE_NORMAL, 0, "private variable n in q() in second.vnw is not used"},
    };
    // Gives the private cases a current routine, whose name q() appears in their warning.
    DeclareRoutine("q", 0, {});
    for (const Case& c : cases) {
        // Empties the warning list between cases, so that each comparison sees only the warning of
        // its own case.
        ResetCompileErrors();
        const int s = Declare("n", c.scope, 3);
        SymbolTable[s].mode = c.mode;
        SymbolTable[s].usage = c.usage;
        CheckUnusedSymbol(s);
        const std::vector<std::string> expected =
            c.warning ? std::vector<std::string>{Warning(c.warning)} : std::vector<std::string>{};
        EXPECT_EQ(PendingWarnings, expected) << c.scope << " " << c.mode << " " << c.usage;
    }
}

TEST_F(SymbolTableTest, UnusedSymbolWarningInRussian) {
    // Set before the expected text is built as well as before the scope ends, so both sides are
    // formatted in Russian.
    UiLanguage = 2;
    DeclareRoutine("q", 1, {"a"});
    EndRoutineScope();
    EXPECT_EQ(PendingWarnings, std::vector<std::string>{Warning("аргумент a в q() в main.vnw - не используется"_cp866)});
}

TEST(ShortFileName, PartAfterTheLastSeparator) {
    // The separators are '/', '\\' and ':', and the last one in the name decides: "c:\\v\\x.vnw"
    // is cut after the second backslash and not after the colon. A name that ends in a separator
    // gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"main.vnw", "main.vnw"}, {"lib/first.vnw", "first.vnw"}, {"c:\\v\\x.vnw", "x.vnw"},
        {"c:y.vnw", "y.vnw"}, {"dir/", ""},
    };
    for (const auto& [name, short_name] : cases) EXPECT_EQ(ShortFileName(name), short_name) << name;
}

}  // namespace
