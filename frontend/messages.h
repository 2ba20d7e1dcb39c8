// The compiler's bilingual message catalogue and the routines that show its
// texts.
//
// A message argument is either a catalogue number or a ready text; every
// routine that shows messages takes both (MessageArg converts implicitly
// from an int, a C string or a std::string). Texts are byte strings, the
// Russian ones in code page 866, written without conversion.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "frontend/language.h"

#define VORLAN_VERSION "2.5"
inline constexpr const char VersionText[] = VORLAN_VERSION;

// Highest message number of the catalogue (numbers count from 1).
inline constexpr int LastMessageNumber = 93;

// Element n (1 .. LastMessageNumber) is message n; element 0 is unused.
// Numbers this build never shows hold empty texts.
extern const MessagePair MessageCatalogue[LastMessageNumber + 1];

// The one pair kept outside the catalogue: given to AddWarning when both
// profile and profile_time are asked for.
extern const MessagePair ProfileMixWarning;

// Every catalogue number the code names, in number order, each with the
// start of its English text.
enum MessageNumber : int {
    MsgBanner = 1,                  // Bilingual Vorlan Interpreter
    MsgPlatformLine = 6,            // for Linux.
    MsgNoticeChanged = 8,           // This program is built from source code provided by the Vorlan project;
    MsgNotice2 = 9,                 // The Vorlan project
    MsgNotice3 = 10,                // The Vorlan project is not responsible for any damage caused by this...
    MsgFilePrompt = 11,             // file name to execute?
    MsgPlatformName = 14,           // Linux
    MsgTooManyWarnings = 16,        // Too many warnings - no more will be issued
    MsgWarning = 17,                // Warning: %s
    MsgPressEnter = 18,             // Press Enter
    MsgCantCreateErrorFile = 19,    // Can't create error message file:
    MsgEndOfFile = 20,              // <end-of-file>
    MsgNotSupported = 21,           // %s is not supported in Vorlan for %s
    MsgInternalError = 23,          // Internal Error at %s:%d - %s
    MsgRedefine = 24,               // attempt to redefine %s
    MsgLocalConstant = 25,          // local constant
    MsgLocalVariable = 26,          // local variable
    MsgParameter = 27,              // parameter
    MsgPrivateVariable = 28,        // private variable
    MsgNotUsed = 29,                // not used
    MsgNeverAssigned = 30,          // never assigned a value
    MsgUnusedInRoutine = 31,        // %s %s in %s() in %s is %s
    MsgUnusedInFile = 32,           // %s %s in %s is %s
    MsgIllegalNul = 33,             // illegal character (ASCII 0)
    MsgCantOpen = 34,               // can't open %s
    MsgCantFind = 35,               // can't find %s in %s or in %s%sinclude
    MsgCantFindWithVlinc = 36,      // can't find %s in %s or in %s or in %s%sinclude
    MsgNestedTooDeeply = 37,        // includes are nested too deeply
    MsgTooManyFiles = 38,           // program includes too many files
    MsgUnknownEscape = 39,          // unknown escape character
    MsgBadNumber = 40,              // number not formed correctly
    MsgIdentifierExpected = 41,     // an identifier is expected here
    MsgOnePoint = 42,               // only one decimal point allowed
    MsgNoFraction = 43,             // fractional part of number is missing
    MsgBadExponent = 44,            // exponent not formed correctly
    MsgTabInString = 45,            // tab character found in string - use \t instead
    MsgNoClosingQuote = 46,         // end of line reached with no closing "
    MsgHashBangLine = 47,           // #! may only be on the first line of a program
    MsgBadHex = 48,                 // hex number not formed correctly
    MsgEmptyCharacter = 49,         // single-quote character is empty
    MsgNoClosingSingleQuote = 50,   // character constant is missing a closing '
    MsgScannerInternal = 51,        // Scanner()
    MsgNoClosingQuoteOnName = 52,   // missing closing quote on file name
    MsgFileNameMissing = 53,        // file name is missing
    MsgNewNamespaceExpected = 54,   // a new namespace identifier is expected here
    MsgNamespaceMissing = 55,       // missing namespace qualifier
    MsgBadIncludeAs = 56,           // improper syntax for include-as
    MsgUnknownOpcode = 57,          // unknown opcode: %d
    MsgUnreachable = 58,            // %s:%d - statement after %s will never be executed
    MsgExpected = 59,               // Syntax error - expected to see possibly %s, not %s
    MsgNotDeclared = 60,            // %s has not been declared
    MsgNeedQualifier = 61,          // A namespace qualifier is needed to resolve %s. %s is defined as a gl...
    MsgArgCount = 62,               // %s takes %s%d argument%s
    MsgOnly = 63,                   // only
    MsgDollarOutside = 64,          // '$' must only appear between '[' and ']'
    MsgMightBeShortCircuited = 65,  // %.99s:%d - call to %s() might be short-circuited
    MsgExpectedExpression = 66,     // Syntax error - expected to see an expression, not %s
    MsgAssignLoopVariable = 67,     // may not assign to a for-loop variable
    MsgAssignConstant = 68,         // may not change the value of a constant
    MsgExpectedAssignOp = 69,       // Syntax error - expected to see =, +=, -=, *=, /= or &=
    MsgReturnOutside = 70,          // return must be inside a procedure or function
    MsgExitOutside = 71,            // exit statement must be inside a loop
    MsgSetPS = 72,                  // SetPS
    MsgLoopVariableExpected = 73,   // a loop variable name is expected here
    MsgNameExpected = 74,           // a name is expected here
    MsgVariableExpected = 75,       // a variable name is expected here
    MsgBuiltinRedefined = 76,       // built-in routine %s() redefined
    MsgTypeExpected = 77,           // a type is expected here
    MsgParameterExpected = 78,      // a parameter name is expected here
    MsgParameterNotParen = 79,      // expected to see a parameter declaration, not ')'
    MsgBadParameterList = 80,       // badly-formed list of parameters - expected ',' or ')'
    MsgTypeOneParameter = 81,       // types must have exactly one parameter
    MsgNoFunctionValue = 82,        // no value returned from function
    MsgNoTypeValue = 83,            // type must return true / false value
    MsgUnknownOption = 85,          // unknown with/without option
    MsgGlobalFollowedBy = 86,       // 'global' must be followed by:
    MsgFunctionResultUnused = 87,   // function result must be assigned or used
    MsgExitAtTopLevel = 88,         // exit must be inside a loop
    MsgIllegalCharacter = 89,       // illegal character
    MsgUnknownCommand = 90,         // unknown command
    MsgCantOpenMain = 91,           // Can't open %s
    MsgPressEnterMain = 92,         // Press Enter
    MsgNotInCodePage = 93,          // this character is not in code page 866
};

// A message number or a ready text. A text is held by reference: the
// argument must outlive the call it is passed to (a temporary does).
class MessageArg {
public:
    MessageArg(int number) : number_(number) {}
    MessageArg(const char* text) : text_(text) {}
    MessageArg(const std::string& text) : text_(text) {}
    MessageArg(std::string_view text) : text_(text) {}
    MessageArg(const MessagePair& pair) : text_(pair.chosen()) {}

    bool is_number() const { return number_ != 0; }
    int number() const { return number_; }
    // The text in the chosen language: a ready text unchanged, a number
    // looked up in MessageCatalogue.
    std::string_view text() const;

private:
    int number_ = 0;
    std::string_view text_;
};

// Element UiLanguage of message n.
const char* MessageText(int n);

// Writes the message to open file number `file` (1 standard output; 2, and
// 0 as the screen, standard error) unchanged: no formatting, no line end.
void PutMessage(int file, const MessageArg& message);
void PutMessage(std::FILE* stream, const MessageArg& message);

// printf-style formatting of a chosen-language text into a string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace message_detail {
inline const char* printable(const std::string& s) { return s.c_str(); }
inline const char* printable(std::string_view) = delete;  // not NUL-terminated
template <typename T>
inline T printable(T value) { return value; }
}  // namespace message_detail

// The text of `message` formatted with `args` (ints, doubles, C strings or
// std::strings). With no arguments the text is returned unchanged, so a ready
// text holding '%' is safe.
template <typename... Args>
std::string FormatMessage(const MessageArg& message, const Args&... args) {
    std::string format(message.text());
    if constexpr (sizeof...(Args) == 0) {
        return format;
    } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        return FormatText(format.c_str(), message_detail::printable(args)...);
#pragma GCC diagnostic pop
    }
}
