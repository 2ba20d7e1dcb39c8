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
inline constexpr int LastMessageNumber = 92;

// Element n (1 .. LastMessageNumber) is message n; element 0 is unused.
// Numbers this build never shows hold empty texts.
extern const MessagePair MessageCatalogue[LastMessageNumber + 1];

// The one pair kept outside the catalogue: given to AddWarning when both
// profile and profile_time are asked for.
extern const MessagePair ProfileMixWarning;

// Message numbers named by the start-up and error routines.
enum MessageNumber : int {
    MsgBanner = 1,
    MsgPlatformLine = 6,
    MsgNoticeChanged = 8,
    MsgNotice2 = 9,
    MsgNotice3 = 10,
    MsgFilePrompt = 11,
    MsgPlatformName = 14,
    MsgTooManyWarnings = 16,
    MsgWarning = 17,
    MsgPressEnter = 18,
    MsgCantCreateErrorFile = 19,
    MsgEndOfFile = 20,
    MsgInternalError = 23,
    MsgCantOpenMain = 91,
    MsgPressEnterMain = 92,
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
