// The scanner: token streams, literals, comments, compact keyword bytes, the
// line list and text store, and the scanner's compile errors.

#include <cmath>

#include "platform/cp866.h"
#include "source_fixture.h"

namespace {

using ScannerTest = SourceFixture;

// `kinds` is what ScanProgram returns, with no closing TK_EOF in the list. The source is a plain C
// string, so it can't hold a NUL byte.
struct StreamCase {
    const char* source;
    std::vector<int> kinds;
};

TEST_F(ScannerTest, TokenStreams) {
    const int V = TK_VARIABLE, N = TK_NUMBER;
    // A named string, because the table keeps only its c_str() pointer, which must stay valid
    // through the loop below.
    const std::string russian_loop = "пока счётчик < 3 цикл стоп пока"_cp866;
    const StreamCase cases[] = {
        {"x=1", {V, EQUALS, N}},
        {"a!=b a!>b a!<b", {V, NOTEQ, V, V, LESSEQ, V, V, GREATEREQ, V}},
        {"s[1..2]", {V, TK_LBRACKET, N, TK_DOTDOT, N, TK_RBRACKET}},
        {"a+=1 a-=b a*=c a/=d a&=e",
         {V, TK_PLUS_ASSIGN, N, V, TK_MINUS_ASSIGN, V, V, TK_MULTIPLY_ASSIGN, V, V, TK_DIVIDE_ASSIGN, V, V,
          TK_CONCAT_ASSIGN, V}},
        {"< <= > >= + - * / & ! $ : { } ( ) , ?",
         {LESS, LESSEQ, GREATER, GREATEREQ, PLUS, MINUS, MULTIPLY, DIVIDE, CONCAT, TK_BANG, TK_DOLLAR, TK_COLON,
          TK_LBRACE, TK_RBRACE, TK_LPAREN, TK_RPAREN, TK_COMMA, TK_QUESTION}},
        {"if x then puts(1,\"a\") end if",
         {IF, V, TK_THEN, TK_PROC_NAME, TK_LPAREN, N, TK_COMMA, TK_STRING, TK_RPAREN, TK_END, IF}},
        {"while x do end while", {WHILE, V, TK_DO, TK_END, WHILE}},
        {russian_loop.c_str(), {WHILE, V, LESS, N, TK_DO, TK_END, WHILE}},
        {"length(s) integer", {TK_FUNC_NAME, TK_LPAREN, V, TK_RPAREN, TK_TYPE_NAME}},
        {"a_b1 _c", {V, TK_ILLEGAL, V}},
        {"x -- comment ; y\ny", {V, V}},
        {"a-b--c\nd", {V, MINUS, V, V}},
        {"a\rb c\nd", {V, V, V}},    // text mode drops a CR: "ab c"
        {"#!/usr/bin/vnw x\ny", {V}},  // on line 1 of a file
        {"x", {V}},                  // no final LF
        {"x ` % ; @ \\ ^ | ~ \x1d y", {V, TK_ILLEGAL, TK_ILLEGAL, TK_ILLEGAL, TK_ILLEGAL, TK_ILLEGAL, TK_ILLEGAL,
                                       TK_ILLEGAL, TK_ILLEGAL, TK_ILLEGAL, V}},
        {"x\x1ay", {V}},             // Ctrl-Z ends the file
    };
    for (const StreamCase& c : cases) {
        ResetFrontEnd();
        StartSource(c.source);
        EXPECT_EQ(Kinds(ScanProgram()), c.kinds) << c.source;
    }
}

// The two spellings give one token kind but separate symbols, so the word as it was written can
// still be read from the symbol.
TEST_F(ScannerTest, KeywordTokensByNameCarryTheirSymbol) {
    StartSource("if если");
    std::vector<Token> t = ScanProgram();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(SymbolTable[t[0].symbol].name, "if");
    EXPECT_EQ(SymbolTable[t[1].symbol].name, "если"_cp866);
    EXPECT_EQ(t[0].kind, t[1].kind);
}

// The numbering skips bytes 9 and 10, tab and line feed, so row 9 is byte 11. Here 1 and 3 are
// rows 1 and 3, while 0x0b, 0x1b and 0x1c (11, 27, 28) are rows 9, 25 and 26; row 25 gives IF a
// second time.
TEST_F(ScannerTest, CompactKeywordBytes) {
    // Keyword byte b is row b (1..8) or b - 2; 127 then b is the name of
    // row b - 146; 127 before a byte below 147 is refused.
    std::string source = "\x01\x03\x0b\x1b\x1c";
    source += "\x7f";
    source += char(147 + 48);  // row 49, "length"
    source += " \x7f";
    source += char(255);  // row 109, "peek4s"
    source += " \x7f";
    // 146 would be row 0. The refusal uses up only the 127: TK_ILLEGAL is followed by TK_VARIABLE,
    // because byte 146 is then scanned on its own as a letter. The x after the next 127 fares the
    // same.
    source += char(146);  // no row
    source += " \x7fx\n";
    StartSource(source);
    std::vector<Token> t = ScanProgram();
    EXPECT_EQ(Kinds(t), (std::vector<int>{IF, TK_THEN, TK_ELSIF, IF, TK_END, TK_FUNC_NAME, TK_FUNC_NAME, TK_ILLEGAL,
                                          TK_VARIABLE, TK_ILLEGAL, TK_VARIABLE}));
    EXPECT_EQ(t[0].symbol, 0);
    EXPECT_EQ(SymbolTable[t[5].symbol].name, "length");
    EXPECT_EQ(SymbolTable[t[6].symbol].name, "peek4s");
    EXPECT_EQ(SymbolTable[t[10].symbol].name, "x");
}

// Namespace, colon and name make one token, with or without blanks around the colon, and its
// symbol is the member's. The name y is not entered beforehand and still comes out as a qualified
// variable.
TEST_F(ScannerTest, QualifiedNames) {
    int ns = DeclareNamespace(LookupName("ns", -1).symbol);
    SymbolTable[ns].value = 1;
    int x = LookupName("x", -1).symbol;
    SymbolTable[x].scope = SCOPE_GLOBAL;
    StartSource("ns : x ns:y ns x");
    std::vector<Token> t = ScanProgram();
    EXPECT_EQ(Kinds(t), (std::vector<int>{TK_QUAL_VARIABLE, TK_QUAL_VARIABLE, TK_NAMESPACE, TK_VARIABLE}));
    EXPECT_EQ(t[0].symbol, x);
    EXPECT_EQ(t[2].symbol, ns);
}

// The second UngetToken overwrites the first, so a is lost and the end of file follows b. A caller
// can take back only one token before it calls GetToken again.
TEST_F(ScannerTest, PushBackSlotHoldsOneToken) {
    StartSource("a b");
    Token a = GetToken();
    Token b = GetToken();
    UngetToken(a);
    UngetToken(b);
    EXPECT_EQ(GetToken().symbol, b.symbol);
    EXPECT_EQ(GetToken().kind, TK_EOF);
}

// The value of a number literal: an integer, or a double held in an atom.
struct NumberCase {
    std::string text;
    bool integer;
    double value;
};

// The value decides the form, not the number of digits: a whole number up to 1073741823 (2^30 - 1)
// is an integer, a larger one a double, in hex as in decimal. A literal with an exponent stays a
// double even when whole, such as 1e3. Too large an exponent gives infinity and too small a one
// 0.0, without an error.
TEST_F(ScannerTest, NumberLiterals) {
    const NumberCase cases[] = {
        {"0", true, 0},
        {"123456789", true, 123456789},
        {"0123456789", true, 123456789},  // 10 digits, through TextToAtom
        {"1234567890", false, 1234567890},
        {"0000000000042", true, 42},
        {"1073741823", true, 1073741823},
        {"1073741824", false, 1073741824.0},
        {"1.5", false, 1.5},
        {".5", false, 0.5},
        {"1e3", false, 1000.0},
        {"1.25E-2", false, 0.0125},
        {"1e308", false, 1e308},
        {"1e309", false, INFINITY},
        {"1e99999999", false, INFINITY},
        {"5e-400", false, 0.0},
        {"#FF", true, 255},
        {"#3FFFFFFF", true, 1073741823},
        {"#40000000", false, 1073741824.0},
        {"#FFFFFFFFFF", false, 1099511627775.0},
        {"'a'", true, 97},
        {"'\\n'", true, 10},
        {"'\\''", true, 39},
        {"'\\\\'", true, 92},
        {"'\"'", true, 34},
        {"'я'"_cp866, true, 0xEF},
    };
    for (const NumberCase& c : cases) {
        ResetFrontEnd();
        StartSource(c.text);
        std::vector<Token> t = ScanProgram();
        ASSERT_EQ(Kinds(t), std::vector<int>{TK_NUMBER}) << c.text;
        object v = SymbolTable[t[0].symbol].value;
        if (c.integer) {
            ASSERT_TRUE(is_integer(v)) << c.text;
            EXPECT_EQ(v, object(c.value)) << c.text;
        } else {
            ASSERT_TRUE(is_atom_block(v)) << c.text;
            EXPECT_EQ(atom_value(v), c.value) << c.text;
        }
    }
}

TEST_F(ScannerTest, SameLiteralIsOneSymbol) {
    StartSource("7 7 \"ab\" \"ab\"");
    std::vector<Token> t = ScanProgram();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].symbol, t[1].symbol);
    EXPECT_EQ(t[2].symbol, t[3].symbol);
}

TEST_F(ScannerTest, StringLiteralBytesAndEscapes) {
    // After the C++ escapes the scanner sees a backslash and a t, not a tab, which a string
    // literal may not contain. The first literal decodes to 8 elements.
    StartSource("\"a\\tb\\\"\\\\\\n\\r\\'\" \"\" \"" + std::string("ё"_cp866) + "\"");
    std::vector<Token> t = ScanProgram();
    ASSERT_EQ(Kinds(t), (std::vector<int>{TK_STRING, TK_STRING, TK_STRING}));
    auto bytes = [](const Token& tok) {
        SequenceBlock* s = sequence_block(SymbolTable[tok.symbol].value);
        std::vector<int> out;
        for (int i = 1; i <= s->length; ++i) out.push_back(elements(s)[i]);
        return out;
    };
    EXPECT_EQ(bytes(t[0]), (std::vector<int>{'a', 9, 'b', '"', '\\', 10, 13, '\''}));
    EXPECT_TRUE(bytes(t[1]).empty());
    // The byte must arrive as 241; read through a signed char it would be -15.
    EXPECT_EQ(bytes(t[2]), std::vector<int>{0xF1});
}

TEST_F(ScannerTest, LiteralDecodingRoutines) {
    // Nine digits always fit, since 999999999 is below 2^30. At ten digits the routine answers -1
    // and the number goes through TextToAtom, even when a leading zero keeps the value small, as
    // for 0123456789 in NumberLiterals.
    EXPECT_EQ(DigitsToInteger("999999999"), 999999999);
    EXPECT_EQ(DigitsToInteger("1000000000"), -1);
    EXPECT_EQ(TextToAtom("12.5e1"), 125.0);
    EXPECT_EQ(TextToAtom(".e5"), std::nullopt);
    EXPECT_EQ(TextToAtom("1e+"), std::nullopt);
    EXPECT_EQ(TextToAtom("1e-"), std::nullopt);
    EXPECT_EQ(DecodeEscape('n'), 10);
    EXPECT_EQ(DecodeEscape('t'), 9);
    EXPECT_EQ(DecodeEscape('r'), 13);
    EXPECT_EQ(DecodeEscape('"'), '"');
}

// Each malformed source and the message its compile error shows.
struct ErrorCase {
    // A std::string, because the first two rows hold a NUL byte and give their length; a plain C
    // string would end there.
    std::string source;
    const char* message;
};

// Some rows are near misses of valid source: #ff fails where #FF is a number, and "1. " fails
// where 1..2 is a range.
TEST_F(ScannerTest, ScannerErrors) {
    const ErrorCase cases[] = {
        {std::string("x \0 y", 5), "illegal character (ASCII 0)"},
        {std::string("\"a\0\"", 4), "illegal character (ASCII 0)"},
        {"\"a\\q\"", "unknown escape character"},
        {"'\\a'", "unknown escape character"},
        {"x = .", "number not formed correctly"},
        {"x = .e5", "number not formed correctly"},
        {"x = 1e+ 2", "number not formed correctly"},
        {"x = .5.", "only one decimal point allowed"},
        {"x = 1. ", "fractional part of number is missing"},
        {"x = 1eq", "exponent not formed correctly"},
        {"\"a\tb\"", "tab character found in string - use \\t instead"},
        {"'\t'", "tab character found in string - use \\t instead"},
        {"x = \"abc\ny\"", "end of line reached with no closing \""},
        {"x\n#!/bin/sh", "#! may only be on the first line of a program"},
        {"#ff", "hex number not formed correctly"},
        {"# 1", "hex number not formed correctly"},
        {"''", "single-quote character is empty"},
        {"'ab'", "character constant is missing a closing '"},
        {"'a", "character constant is missing a closing '"},
    };
    for (const ErrorCase& c : cases) {
        std::string report = ScanErrorReport(c.source);
        // The line feed on either side makes the message match as a whole line, so a longer
        // message that merely contains the expected one fails.
        EXPECT_NE(report.find(std::string("\n") + c.message + "\n"), std::string::npos)
            << "source: " << c.source << "\nvn.err:\n" << report;
    }
}

TEST_F(ScannerTest, ErrorReportShowsFileLineAndCaret) {
    std::string report = ScanErrorReport("x = 1\n  y = #ff\n");
    // The caret stands in column 8, under the first f, where the hex number breaks off, not under
    // the # in column 7 that starts it.
    EXPECT_EQ(report, dir_ + "/main.vnw:2\nhex number not formed correctly\n  y = #ff\n       ^\n\n\n");
}

TEST_F(ScannerTest, RussianScannerMessage) {
    UiLanguage = 2;
    std::string report = ScanErrorReport("''");
    EXPECT_NE(report.find("пара одиночных кавычек должна быть непустой"_cp866), std::string::npos) << report;
}

TEST_F(ScannerTest, NamespaceWithoutMemberName) {
    int ns = DeclareNamespace(LookupName("ns", -1).symbol);
    SymbolTable[ns].value = 1;
    std::string report = ScanErrorReport("ns: = 1");
    EXPECT_NE(report.find("\nan identifier is expected here\n"), std::string::npos) << report;
}

TEST_F(ScannerTest, TokenDisplayNames) {
    EXPECT_STREQ(TokenDisplayName(GREATEREQ), "'>='");
    EXPECT_STREQ(TokenDisplayName(TK_EOF), "the end of file");
    EXPECT_STREQ(TokenDisplayName(9999), "this ...");
    UiLanguage = 2;
    EXPECT_STREQ(TokenDisplayName(GREATEREQ), "'>= или !<'"_cp866);
    EXPECT_STREQ(TokenDisplayName(9999), "это ..."_cp866);
}

// ---- line list and text store -------------------------------------------

bool operator==(const SourceLineRecord& a, const SourceLineRecord& b) {
    return a.text == b.text && a.line == b.line && a.file == b.file && a.options == b.options;
}

TEST_F(ScannerTest, LinesWithoutOptionsCollapseIntoRuns) {
    StartSource("a\nb\nc\n");
    ScanProgram();  // three lines and the end-of-file line
    ASSERT_EQ(SourceLineList.size(), 1u);
    EXPECT_TRUE((SourceLineList[0].record == SourceLineRecord{0, 1, 1, 0}));
    EXPECT_EQ(SourceLineList[0].repeat, 3);
    EXPECT_EQ(RunningLineNo, 4);
}

TEST_F(ScannerTest, KeptLinesGetRecordsOfTheirOwn) {
    StartSource("l1\nl2\nl3\nl4\nl5\nl6\n");
    LoadNextLine();  // line 2
    TraceOn = true;
    LoadNextLine();  // line 3, traced
    LoadNextLine();  // line 4, traced
    TraceOn = false;
    ProfileOn = true;
    LoadNextLine();  // line 5, profiled
    ProfileOn = false;
    LoadNextLine();  // line 6
    ASSERT_EQ(SourceLineList.size(), 5u);
    const SourceLineEntry& first = SourceLineList[0];
    EXPECT_TRUE((first.record == SourceLineRecord{0, 1, 1, 0}));
    EXPECT_EQ(first.repeat, 1);
    const SourceLineRecord& l3 = SourceLineList[1].record;
    const SourceLineRecord& l4 = SourceLineList[2].record;
    const SourceLineRecord& l5 = SourceLineList[3].record;
    // Text offsets begin at 1, which leaves 0 free to mean that no text is kept.
    EXPECT_TRUE((l3 == SourceLineRecord{1, 3, 1, 1}));
    EXPECT_TRUE((l4 == SourceLineRecord{4, 4, 1, 1}));  // "l3" and its NUL take 3 bytes
    EXPECT_TRUE((l5 == SourceLineRecord{7, 5, 1, 4}));
    EXPECT_EQ(SourceLineList[1].repeat, 0);
    EXPECT_TRUE((SourceLineList[4].record == SourceLineRecord{0, 6, 1, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(SourceTextAt(l3.text)), 3), std::string("l3\0", 3));
    // A profiled line carries the 4 zero bytes of its counter first.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(SourceTextAt(l5.text)), 7), std::string("\0\0\0\0l5\0", 7));
}

// Each chunk takes up 10000 positions. The 17th line would end at 9616 + 601 = 10217, so it opens
// the second chunk at 10001. The long line, 25001 bytes with its NUL, gets the third chunk, which
// grows to hold it but still counts as 10000 positions, so the next text is at 30001. The tail of
// a long line is therefore reached only through the pointer to its start.
TEST_F(ScannerTest, TextStoreOpensChunksAndGrowsOneForALongLine) {
    const std::string line(600, 'x');
    int position = 0;
    for (int i = 0; i < 16; ++i) position = StoreLineText(line + "\n");
    // 16 lines of 601 bytes fill offsets 1..9616 of the first chunk.
    EXPECT_EQ(position, 1 + 15 * 601);
    EXPECT_EQ(StoreLineText(line + "\n"), 10001);
    std::string long_line(25000, 'y');
    long_line += '\n';
    int long_position = StoreLineText(long_line);
    EXPECT_EQ(long_position, 20001);
    EXPECT_EQ(StoreLineText("z\n"), 30001);
    const unsigned char* kept = SourceTextAt(long_position);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept), 25001), std::string(25000, 'y') + '\0');
    EXPECT_EQ(SourceTextAt(30001)[0], 'z');
    EXPECT_EQ(SourceTextAt(10001)[599], 'x');
}

TEST_F(ScannerTest, EndOfFileLineIsCtrlZ) {
    StartSource("");
    // An empty source still yields a line, the Ctrl-Z one, and scanning that line is what gives
    // TK_EOF.
    EXPECT_EQ(CurrentLineText, "\x1a\n");
    EXPECT_EQ(GetToken().kind, TK_EOF);
    EXPECT_EQ(PopIncludeFile(), 0);
}

}  // namespace
