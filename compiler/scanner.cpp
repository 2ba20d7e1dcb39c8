// The scanner: byte classes, token rules and literal decoding.

#include "compiler/scanner.h"


#include "frontend/compile_errors.h"
#include "frontend/name_tables.h"
#include "frontend/source_files.h"
#include "frontend/symbol_table.h"
#include "objects/object.h"
#include "platform/c_library.h"
#include "platform/cp866.h"

// ---- byte classes -------------------------------------------------------

namespace {

// Later assignments override earlier ones, so the broad ranges come first and the single bytes
// last. Byte 0 keeps class 0. The underscore stays TK_ILLEGAL here, so Scanner starts no name with
// it, although NameByteTable lets it continue one.
constexpr std::array<int, 256> BuildByteClassTable() {
    std::array<int, 256> t{};
    for (int b = 1; b < 256; ++b) t[b] = TK_ILLEGAL;
    for (int b = '0'; b <= '9'; ++b) t[b] = CC_DIGIT;
    for (int b = 'A'; b <= 'Z'; ++b) t[b] = CC_LETTER;
    for (int b = 'a'; b <= 'z'; ++b) t[b] = CC_LETTER;
    for (int b = 128; b < 256; ++b) t[b] = CC_LETTER;
    for (int b : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28})
        t[b] = CC_KEYWORD_BYTE;
    struct Single { int byte, cls; };
    constexpr Single singles[] = {
        {' ', CC_BLANK},     {'\t', CC_BLANK},    {'\n', CC_NEWLINE},  {'\r', CC_NEWLINE},
        {26, TK_EOF},        {127, CC_NAME_BYTE}, {'.', CC_DOT},       {'"', CC_DQUOTE},
        {'\'', CC_SQUOTE},   {'#', CC_HASH},      {'!', TK_BANG},      {'+', PLUS},
        {'-', MINUS},        {'*', MULTIPLY},     {'/', DIVIDE},       {'&', CONCAT},
        {'=', EQUALS},       {'<', LESS},         {'>', GREATER},      {'$', TK_DOLLAR},
        {':', TK_COLON},     {'{', TK_LBRACE},    {'}', TK_RBRACE},    {'(', TK_LPAREN},
        {')', TK_RPAREN},    {'[', TK_LBRACKET},  {']', TK_RBRACKET},  {',', TK_COMMA},
        {'?', TK_QUESTION},
    };
    for (const Single& s : singles) t[s.byte] = s.cls;
    return t;
}

constexpr std::array<unsigned char, 256> BuildNameByteTable() {
    constexpr std::array<int, 256> classes = BuildByteClassTable();
    std::array<unsigned char, 256> t{};
    for (int b = 1; b < 256; ++b) t[b] = classes[b] == CC_LETTER || classes[b] == CC_DIGIT;
    t['_'] = 1;
    return t;
}

}  // namespace

const std::array<int, 256> ByteClassTable = BuildByteClassTable();
const std::array<unsigned char, 256> NameByteTable = BuildNameByteTable();

// ---- state --------------------------------------------------------------

namespace {

// Must differ from every token kind, since GetToken tells an empty slot by this value alone.
constexpr int kEmptySlot = -999;
Token pushed_back{kEmptySlot, 0};

}  // namespace

void InitScanner() {
    ResetLineState();
    pushed_back = {kEmptySlot, 0};
}

void ReportIllegalNul() { ReportCompileError(MsgIllegalNul); }

int TakeNonBlank() {
    // The blanks are passed over within the line; TakeChar gives the byte
    // after them (a line end past the line's last byte).
    if (ScanPos >= 1) {
        const char* line = CurrentLineText.data();
        const std::size_t size = CurrentLineText.size();
        // ScanPos counts from 1 and p from 0. If only blanks are left, p stops at the line's size
        // and TakeChar then yields a line end.
        std::size_t p = std::size_t(ScanPos) - 1;
        while (p < size && (line[p] == ' ' || line[p] == '\t')) ++p;
        ScanPos = int(p) + 1;
    }
    return TakeChar();
}

std::string_view TakeNameBytes(int first) {
    if (!NameByteTable[first]) {
        --ScanPos;
        return {};
    }
    // TakeChar has already moved past `first`, hence the 2: one for that step and one for counting
    // from 1. For "abc=" at the start of a line ScanPos is 2, start is 0 and end becomes 3, and
    // ScanPos finishes at 4, on the "=".
    const std::size_t start = std::size_t(ScanPos) - 2;  // where `first` is
    const auto* line = reinterpret_cast<const unsigned char*>(CurrentLineText.data());
    std::size_t end = start + 1;
    while (end < CurrentLineText.size() && NameByteTable[line[end]]) ++end;
    ScanPos = int(end) + 1;
    TakeChar();  // the byte that ends the name, which may be a 0 byte
    --ScanPos;
    return std::string_view(CurrentLineText).substr(start, end - start);
}

namespace {

bool IsDigit(int c) { return ByteClassTable[c] == CC_DIGIT; }
void PushBack() { --ScanPos; }

// Appends the digits that follow to `text`; returns the byte after them.
int CollectDigits(std::string& text) {
    int c;
    while (IsDigit(c = TakeChar())) text.push_back(char(c));
    return c;
}

Token IntegerOrAtomLiteral(double value) {
    // The comparison is made in double, before the cast, so a value too large for the integer type
    // never reaches the cast.
    if (value <= double(INTEGER_MAX)) return {TK_NUMBER, NewIntegerLiteral(std::int32_t(value))};
    return {TK_NUMBER, NewAtomLiteral(new_double(value))};
}

// A name, then "ns:name" when the name is a namespace.
Token ScanName(int first) {
    // Blanks may stand on both sides of the colon. A namespace name without a colon after it is
    // returned as a plain TK_NAMESPACE token.
    Token token = LookupName(TakeNameBytes(first), -1);
    if (token.kind != TK_NAMESPACE) return token;
    int c = TakeNonBlank();
    if (c != ':') {
        PushBack();
        return token;
    }
    const std::string_view member = TakeNameBytes(TakeNonBlank());
    if (member.empty()) ReportCompileError(MsgIdentifierExpected);
    int file = SymbolTable[token.symbol].value;  // the namespace's file number
    Token qualified = LookupName(member, file);
    // The qualified kinds let the parser tell ns:name from a bare name. Other kinds pass through
    // unchanged.
    switch (qualified.kind) {
        case TK_VARIABLE: qualified.kind = TK_QUAL_VARIABLE; break;
        case TK_FUNC_NAME: qualified.kind = TK_QUAL_FUNC; break;
        case TK_PROC_NAME: qualified.kind = TK_QUAL_PROC; break;
        case TK_TYPE_NAME: qualified.kind = TK_QUAL_TYPE; break;
        default: break;
    }
    return qualified;
}

// A decimal number whose text so far is `text` (a digit or ".").
Token ScanNumber(std::string text) {
    // Tracks whether the text is digits only. A point or an exponent makes the literal an atom
    // even when its value is whole, so 2.0 and 1e3 do not become integer literals.
    bool integral = text[0] != '.';
    int c = CollectDigits(text);
    if (c == '.') {
        c = TakeChar();
        if (c == '.') {
            // The number ends before a ".." slice operator.
            ScanPos -= 2;
            // Takes the first point again, so that c is once more the byte ending the number and
            // the final PushBack steps onto it. For "1..5" the number is 1 and the next scan
            // starts at "..".
            c = TakeChar();
        } else {
            if (text[0] == '.') ReportCompileError(MsgOnePoint);
            text.push_back('.');
            if (!IsDigit(c)) ReportCompileError(MsgNoFraction);
            text.push_back(char(c));
            c = CollectDigits(text);
            integral = false;
        }
    }
    if (c == 'e' || c == 'E') {
        text.push_back(char(c));
        c = TakeChar();
        // Only the first byte after the "e" is checked here. A sign with no digit after it, as in
        // "1e+", is caught later, when TextToAtom returns nullopt.
        if (c != '+' && c != '-' && !IsDigit(c)) ReportCompileError(MsgBadExponent);
        text.push_back(char(c));
        c = CollectDigits(text);
        integral = false;
    }
    PushBack();
    if (integral) {
        // Up to nine digits take the exact integer path. Longer texts go through double and still
        // become integers if they do not exceed INTEGER_MAX.
        int value = DigitsToInteger(text);
        if (value != -1) return {TK_NUMBER, NewIntegerLiteral(value)};
    }
    std::optional<double> value = TextToAtom(text);
    if (!value) ReportCompileError(MsgBadNumber);
    if (integral) return IntegerOrAtomLiteral(*value);
    return {TK_NUMBER, NewAtomLiteral(new_double(*value))};
}

int HexDigitValue(int c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Lower-case letters are no digits, so "#1f" ends after the 1 and the "f" begins the next
    // token.
    return -1;
}

// After '#': a hexadecimal number (upper-case digits only), or a "#!" line
// of a command interpreter. Returns false for a "#!" line skipped as a
// comment.
bool ScanHex(Token& token) {
    int c = TakeChar();
    if (HexDigitValue(c) < 0) {
        if (c != '!') ReportCompileError(MsgBadHex);
        if (FileLineNo != 1) ReportCompileError(MsgHashBangLine);
        return false;
    }
    // Whole-number arithmetic while the value is small enough that one more
    // digit keeps it in range; double precision after that.
    constexpr double kIntegerLimit = double(INTEGER_MAX) / 32;
    std::int64_t whole = 0;
    double value = 0;
    bool big = false;
    for (int digit; (digit = HexDigitValue(c)) >= 0; c = TakeChar()) {
        // Tested before the digit is added: below the limit, whole * 16 + 15 stays under
        // INTEGER_MAX / 2 + 15. Once `big` is set, the remaining digits are all added in double.
        if (!big && double(whole) >= kIntegerLimit) {
            big = true;
            value = double(whole);
        }
        if (big) value = value * 16 + digit;
        else whole = whole * 16 + digit;
    }
    PushBack();
    token = IntegerOrAtomLiteral(big ? value : double(whole));
    return true;
}

Token ScanCharacter() {
    int c = TakeChar();
    // The escape is tested first, so that an escaped single quote is a valid character while two
    // quotes in a row are an error. The result is the byte's number: 'A' gives 65.
    if (c == '\\') c = DecodeEscape(TakeChar());
    else if (c == '\t') ReportCompileError(MsgTabInString);
    else if (c == '\'') ReportCompileError(MsgEmptyCharacter);
    if (TakeChar() != '\'') ReportCompileError(MsgNoClosingSingleQuote);
    return {TK_NUMBER, NewIntegerLiteral(c)};
}

Token ScanString() {
    std::string bytes;
    for (int c; (c = TakeChar()) != '"';) {
        // A decoded escape skips the tests below, so a written \n or \t is accepted where the raw
        // byte is an error. The line-end test also bounds the loop, because TakeChar yields line
        // ends past the end of the line.
        if (c == '\\') c = DecodeEscape(TakeChar());
        else if (c == '\t') ReportCompileError(MsgTabInString);
        else if (c == '\n' || c == '\r') ReportCompileError(MsgNoClosingQuote);
        bytes.push_back(char(c));
    }
    SequenceBlock* s = new_sequence(std::int32_t(bytes.size()));
    object* slot = elements(s);
    // Sequence elements count from 1. The cast keeps bytes from 128 up as 128..255 instead of
    // negative numbers.
    for (std::size_t i = 0; i < bytes.size(); ++i) slot[i + 1] = static_cast<unsigned char>(bytes[i]);
    return {TK_STRING, NewStringLiteral(make_sequence(s))};
}

// The token of an operator byte, with its two-byte forms.
Token ScanOperator(int cls) {
    // Looks one byte ahead and pushes it back if it forms no pair. Besides "<=" and ">=", "!>"
    // gives LESSEQ and "!<" gives GREATEREQ.
    int c = TakeChar();
    if (c == '=') {
        switch (cls) {
            case LESS: return {LESSEQ, 0};
            case GREATER: return {GREATEREQ, 0};
            case TK_BANG: return {NOTEQ, 0};
            case PLUS: return {TK_PLUS_ASSIGN, 0};
            case MINUS: return {TK_MINUS_ASSIGN, 0};
            case MULTIPLY: return {TK_MULTIPLY_ASSIGN, 0};
            case DIVIDE: return {TK_DIVIDE_ASSIGN, 0};
            case CONCAT: return {TK_CONCAT_ASSIGN, 0};
        }
    }
    if (cls == TK_BANG && c == '>') return {LESSEQ, 0};
    if (cls == TK_BANG && c == '<') return {GREATEREQ, 0};
    PushBack();
    return {cls, 0};
}

// The rest of the line is not scanned: switch to a pending include, then
// read the next line.
void EndOfLine() {
    // An include statement only records its file, and the switch waits until here, so the rest of
    // its line is scanned first. The file must be opened before the next line is loaded.
    if (PendingInclude) OpenIncludeFile();
    LoadNextLine();
}

// Compact source: keyword byte b stands for row b (1..8) or b - 2.
int KeywordByteRow(int b) { return b <= 8 ? b : b - 2; }

// Compact source: byte 127 then b >= 147 stands for the name of row b - 146.
constexpr int kFirstNameRowByte = 147;

}  // namespace

// Each pass takes one byte and picks a rule by its class. Line ends, comments and a "#!" line
// produce no token: they load the next line and the loop starts again.
Token Scanner() {
    for (;;) {
        int c = TakeNonBlank();
        int cls = ByteClassTable[c];
        if (cls == CC_LETTER) return ScanName(c);
        // Depends on the numbering of the codes: a class up to TK_ILLEGAL is already the finished
        // token kind, so a class that needs a rule below must be numbered above it.
        if (cls <= TK_ILLEGAL) return {cls, 0};
        switch (cls) {
            case CC_NEWLINE:
                EndOfLine();
                continue;
            case EQUALS:
                return {EQUALS, 0};
            case CC_DOT:
                if (TakeChar() == '.') return {TK_DOTDOT, 0};
                // The point is passed on as text, so only the byte after it goes back. A lone
                // point is then rejected by TextToAtom, which needs two characters.
                PushBack();
                return ScanNumber(".");
            case CC_DIGIT:
                return ScanNumber(std::string(1, char(c)));
            case LESS: case GREATER: case PLUS: case MULTIPLY: case DIVIDE: case CONCAT: case TK_BANG:
                return ScanOperator(cls);
            case MINUS:
                if (TakeChar() == '-') {  // a comment runs to the end of the line
                    EndOfLine();
                    continue;
                }
                // Returns the byte after the minus, so that ScanOperator can see the "=" of "-=".
                PushBack();
                return ScanOperator(cls);
            case CC_HASH: {
                Token token;
                if (ScanHex(token)) return token;
                EndOfLine();
                continue;
            }
            case CC_SQUOTE:
                return ScanCharacter();
            case CC_DQUOTE:
                return ScanString();
            case CC_KEYWORD_BYTE:
                return {PredefinedNameTable[KeywordByteRow(c)].token, 0};
            case CC_NAME_BYTE: {
                int b = TakeChar();
                if (b < kFirstNameRowByte) {
                    PushBack();
                    return {TK_ILLEGAL, 0};
                }
                // Byte 147 is row 1. The row's name goes through the normal lookup, so it means
                // whatever the symbol table currently gives that name.
                return LookupName(PredefinedNameTable[b - (kFirstNameRowByte - 1)].name, -1);
            }
            default:
                ReportInternalError(MsgScannerInternal);
        }
    }
}

Token GetToken() {
    if (pushed_back.kind != kEmptySlot) {
        Token t = pushed_back;
        // The slot is emptied by its kind alone; the symbol left behind is not used again.
        pushed_back.kind = kEmptySlot;
        return t;
    }
    return Scanner();
}

// ScanPos does not move back, so code that reads bytes directly, such as ParseIncludeStatement,
// continues after the pushed-back token.
void UngetToken(Token token) { pushed_back = token; }

// ---- literal decoding ---------------------------------------------------

int DigitsToInteger(std::string_view digits) {
    // Nine digits give at most 999999999, which fits a 32-bit int. Leading zeros count as digits,
    // and an empty text gives 0.
    if (digits.size() > 9) return -1;
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::optional<double> TextToAtom(std::string_view text) {
    if (text.size() < 2) ReportCompileError(MsgBadNumber);
    std::size_t i = 0;
    auto digit_at = [&](std::size_t k) { return k < text.size() && IsDigit(static_cast<unsigned char>(text[k])); };
    double mantissa = 0.0;
    int count = 0;
    for (; digit_at(i); ++i, ++count) mantissa = mantissa * 10.0 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        // Each fraction digit is divided by its own power of ten: "2.5" is 2 + 5 / 10. Both loops
        // add to `count`, so digits on either side of the point are enough.
        double divisor = 10.0;
        for (++i; digit_at(i); ++i, ++count) {
            mantissa = mantissa + (text[i] - '0') / divisor;
            divisor = divisor * 10.0;
        }
    }
    if (count == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        int sign = 1;
        if (i < text.size() && text[i] == '-') sign = -1, ++i;
        else if (i < text.size() && text[i] == '+') ++i;
        if (!digit_at(i)) return std::nullopt;
        int exponent = 0;
        // Digits past an exponent of 1000 change nothing but the time taken.
        for (; digit_at(i) && exponent <= 1000; ++i) exponent = exponent * 10 + (text[i] - '0');
        exponent *= sign;
        // 308 is the largest power of ten a double can hold. The rest is multiplied in step by
        // step, so a small mantissa can still give a finite result: 0.001e310 becomes 1e305, then
        // 1e307.
        if (exponent > 308) {
            mantissa *= host_pow(10.0, 308);
            for (int k = 308; k < exponent; ++k) mantissa *= 10.0;
        } else {
            mantissa *= host_pow(10.0, exponent);
        }
    }
    // Text after the number is not looked at; the caller has to pass the number alone.
    return mantissa;
}

int DecodeEscape(int byte) {
    switch (byte) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case '\\': case '"': case '\'': return byte;
    }
    // Reached by any other byte, including a line end after the backslash. The call does not
    // return, so no value is needed here.
    ReportCompileError(MsgUnknownEscape);
}

const char* TokenDisplayName(int token_code) {
    for (const TokenDisplayRow& row : TokenDisplayTable)
        if (row.token == token_code) return row.text.chosen();
    // Fallback for a code without a row in the table, so the caller always has a text to show.
    static const MessagePair kUnknown{"this ...", "это ..."_cp866};
    return kUnknown.chosen();
}
