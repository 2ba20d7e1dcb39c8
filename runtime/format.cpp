// printf, sprintf and the value display.
//
// printf and sprintf share one engine writing to an OutputTarget: a stream
// of the file table or the growing sprintf buffer. Specifiers are parsed
// into flags, width and precision and handed to the C formatting rebuilt
// from those parts, so no written specifier can make it misbehave.
#include "runtime/format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "objects/failure.h"
#include "platform/cp866.h"
#include "runtime/console.h"
#include "runtime/files.h"

bool TraceColourDisplay = false;

namespace {

namespace msg {
constexpr MessagePair NotEnoughPrintf{"not enough values to print in printf()",
                                      "недостаточное число аргументов printf()"_cp866};
constexpr MessagePair NotEnoughSprintf{"not enough values to print in sprintf()",
                                       "недостаточное число аргументов sprintf()"_cp866};
constexpr MessagePair IncompleteSpecifier{"format specifier is incomplete (%s)", "неверное задание формата (%s)"_cp866};
constexpr MessagePair TooBigForHex{"number is too big for %x or %o format",
                                   "число слишком велико для форматов %x и %o"_cp866};
constexpr MessagePair UnknownFormat{"Unknown printf format (%s)",
                                    "задан неверный формат для процедуры printf() - (%s)"_cp866};
// A message that holds "%" itself is passed through this one.
constexpr MessagePair Verbatim{"%s", "%s"};
constexpr MessagePair PageFull{"* Press Enter to continue, or q to quit\n",
                               "* нажмите Enter для продолжения или q, чтобы выйти\n"_cp866};
}  // namespace msg

void Emit(const OutputTarget& out, const char* bytes, std::size_t n) {
    switch (out.kind) {
    case OutputTarget::BUFFER: out.buffer->append(bytes, n); break;
    case OutputTarget::STREAM: WriteFile(out.stream, bytes, n); break;
    case OutputTarget::CONSOLE: ConsoleWrite(bytes, n); break;
    }
}
void Emit(const OutputTarget& out, const std::string& text) { Emit(out, text.data(), text.size()); }

// C formatting into a string of whatever length the result needs.
std::string FormatC(const char* format, ...) {
    char small[1040];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n < 0) {
        n = 0;
    } else if (std::size_t(n) < sizeof small) {
        text.assign(small, std::size_t(n));
    } else {
        text.resize(std::size_t(n));
        std::vsnprintf(text.data(), std::size_t(n) + 1, format, again);
    }
    va_end(again);
    return text;
}

// ---- printf and sprintf ----------------------------------------------------------

// Field widths and precisions beyond this count as this (a written width
// must not be able to ask for gigabytes).
constexpr long MAX_FIELD = 1 << 20;

// A specifier's parts: flags from "-+0", width, precision (-1 when absent).
struct Specifier {
    std::string written;  // as collected, from "%" up to (not including) the letter
    std::string flags;
    long width = -1;
    long precision = -1;

    // The C specifier for `conversion` with the given precision.
    std::string c_format(const char* conversion, long with_precision) const {
        std::string f = "%" + flags;
        if (width >= 0) f += std::to_string(width);
        if (with_precision >= 0) {
            f += '.';
            f += std::to_string(with_precision);
        }
        return f + conversion;
    }
    std::string c_format(const char* conversion) const { return c_format(conversion, precision); }
};

long FieldNumber(const std::string& s, std::size_t& i) {
    long n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) n = std::min(MAX_FIELD, n * 10 + (s[i++] - '0'));
    return n;
}

// Parses flags, width and "." precision; characters out of that order are dropped.
Specifier ParseSpecifier(std::string written) {
    Specifier spec;
    std::size_t i = 1;
    while (i < written.size() && std::strchr("-+0", written[i])) {
        if (spec.flags.find(written[i]) == std::string::npos) spec.flags += written[i];
        ++i;
    }
    if (i < written.size() && std::isdigit(static_cast<unsigned char>(written[i]))) spec.width = FieldNumber(written, i);
    if (i < written.size() && written[i] == '.') spec.precision = FieldNumber(written, ++i);
    spec.written = std::move(written);
    return spec;
}

// Text laid out in the field: precision cuts it, width pads it with blanks
// (on the right under "-"). Bytes pass as they are, zero bytes included.
std::string TextField(const Specifier& spec, std::string text) {
    if (spec.precision >= 0 && std::size_t(spec.precision) < text.size()) text.resize(std::size_t(spec.precision));
    if (spec.width > 0 && std::size_t(spec.width) > text.size()) {
        std::string pad(std::size_t(spec.width) - text.size(), ' ');
        text = spec.flags.find('-') != std::string::npos ? text + pad : pad + text;
    }
    return text;
}

// A number for a numeric conversion; a sequence fails in the words of get_machine_integer.
double NumberOf(const char* routine, object value) {
    if (is_sequence(value)) get_machine_integer(routine, value);
    return is_integer(value) ? double(value) : atom_value(value);
}

// One conversion of `value` under `spec`, for `routine` ("printf" or "sprintf").
std::string Convert(const char* routine, char letter, const Specifier& spec, object value) {
    switch (letter) {
    case 'd':
    case 'x':
    case 'o': {
        if (letter == 'd' && is_integer(value) && spec.flags.empty() && spec.width < 0 && spec.precision < 0) {
            // Plain %d of an integer, the common case, without the C formatting.
            char digits[12];
            return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        }
        const char* conversion = letter == 'd' ? "ld" : letter == 'x' ? "lX" : "lo";
        long n;
        if (is_integer(value)) {
            n = value;
        } else {
            double d = NumberOf(routine, value);
            if (d >= -2147483648.0 && d <= 2147483647.0) {
                n = long(std::trunc(d));
            } else if (letter == 'd') {
                return FormatC(spec.c_format("f", 0).c_str(), d);
            } else {
                if (!(d >= 0 && d <= 4294967295.0)) ReportFailure(msg::Verbatim, msg::TooBigForHex.chosen());
                // Through 32 bits: a long may have no more (Windows).
                n = long(std::uint32_t(std::trunc(d)));
            }
        }
        // Hexadecimal and octal show 32-bit two's complement.
        if (letter != 'd') n = long(std::uint32_t(n));
        return FormatC(spec.c_format(conversion).c_str(), n);
    }
    case 'e':
    case 'f':
    case 'g': {
        const char conversion[] = {letter, '\0'};
        return FormatC(spec.c_format(conversion).c_str(), NumberOf(routine, value));
    }
    case 's':
        return TextField(spec, is_sequence(value) ? CharacterString(value) : std::string(1, char(ByteOf(value))));
    default:
        ReportFailure(msg::UnknownFormat, (spec.written + letter).c_str());
    }
}

bool IsSpecifierByte(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+'; }

// The formatting engine of printf and sprintf; `routine` names the caller
// in messages and `not_enough` is its wording for running out of values.
void FormatTo(const OutputTarget& out, object format, object values, const char* routine,
              const MessagePair& not_enough) {
    if (!is_sequence(format)) {
        char byte = char(ByteOf(format));
        Emit(out, &byte, 1);
        return;
    }
    const std::string f = CharacterString(format);
    const bool many = is_sequence(values);
    const SequenceBlock* list = many ? sequence_block(values) : nullptr;
    std::int32_t next = 1;

    // Ordinary bytes wait in a 100-byte literal buffer, written out when it
    // holds 99 bytes and before each specifier.
    std::string literal;
    auto add_literal = [&](char c) {
        literal += c;
        if (literal.size() == 99) {
            Emit(out, literal);
            literal.clear();
        }
    };
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            add_literal(f[i++]);
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            add_literal('%');
            i += 2;
            continue;
        }
        Emit(out, literal);
        literal.clear();
        if (many && next > list->length) ReportFailure(not_enough);
        std::size_t j = i + 1;
        while (j < f.size() && IsSpecifierByte(f[j])) ++j;
        if (j == f.size()) ReportFailure(msg::IncompleteSpecifier, f.substr(i).c_str());
        Specifier spec = ParseSpecifier(f.substr(i, j - i));
        Emit(out, Convert(routine, f[j], spec, many ? elements(list)[next] : values));
        if (many) ++next;
        i = j + 1;
    }
    Emit(out, literal);
}

// ---- the value display -------------------------------------------------------------

class Displayer {
public:
    explicit Displayer(ValueDisplay& d) : d_(d) {}

    void show(object x);

private:
    ValueDisplay& d_;

    bool stopped() const { return d_.column < 0; }
    void put(const char* s, std::size_t n) { Emit(d_.target, s, n); }
    void text(const std::string& s) {
        Emit(d_.target, s);
        d_.column += std::int64_t(s.size());
    }
    void stop() {
        put("...", 3);
        d_.column = -1;
    }
    bool console_pretty() const { return d_.target.kind == OutputTarget::CONSOLE && d_.pretty; }

    void page_full() {
        if (!console_pretty()) return stop();
        put("\n", 1);
        put(msg::PageFull.chosen(), std::strlen(msg::PageFull.chosen()));
        int key = ConsoleWaitKey();
        if (key == 'q' || key == 'Q') {
            d_.column = -1;
            return;
        }
        ConsoleClear();
        put(std::string(std::size_t(d_.column), ' ').data(), std::size_t(d_.column));
        d_.lines_left = ConsoleRows() - 5;
    }

    // Ends the line when n more columns would pass the width.
    void make_room(std::int64_t n) {
        if (d_.lines_left == 0 || n <= d_.width - d_.column) return;
        d_.column = 0;
        if (console_pretty()) {
            put("\n", 1);
            if (--d_.lines_left == 0) page_full();
        } else if (--d_.lines_left == 0) {
            stop();
        } else {
            put("\n", 1);
        }
    }

    void break_and_indent() {
        if (d_.column > 0) {
            put("\n", 1);
            d_.column = 0;
        }
        text(std::string(std::size_t(d_.indent_base + 2 * d_.depth), ' '));
        if (--d_.lines_left == 0) page_full();
    }

    void show_atom(object x) {
        if (!is_integer(x)) return text(FormatC("%.10g", atom_value(x)));
        text(FormatC("%ld", long(x)));
        if (!d_.show_chars || x < 32 || x > 127) return;
        if (d_.target.kind == OutputTarget::CONSOLE && TraceColourDisplay && VideoConfig.colours >= 16)
            return show_coloured_char(x);
        text({'\'', char(x), '\''});
    }

    // The character alone in colour 13 (a blank as byte 254), then colour 15.
    // The gathered line goes out before each change so that it keeps its colours.
    void show_coloured_char(object x) {
        FlushLines();
        machine_text_color(13);
        const char c = x == ' ' ? char(254) : char(x);
        text(std::string(1, c));
        FlushLines();
        machine_text_color(15);
        GatherLines();
    }
};

// Sequences are walked with an explicit stack, so nesting depth costs no
// machine stack. Each frame is a sequence being shown and the element shown last.
void Displayer::show(object x) {
    struct Frame {
        const SequenceBlock* s;
        std::int32_t at;
        bool broken;
    };
    std::vector<Frame> stack;
    for (;;) {
        if (d_.lines_left != 0) {
            if (!is_sequence(x)) {
                show_atom(x);
            } else {
                make_room(1);
                if (stopped()) return;
                const SequenceBlock* s = sequence_block(x);
                const object* e = elements(s);
                bool broken = false;
                for (std::int32_t i = 1; d_.pretty && !broken && i <= s->length; ++i)
                    broken = is_sequence(e[i]) && sequence_block(e[i])->length > 0;
                text("{");
                if (s->length > 0) {
                    ++d_.depth;
                    stack.push_back({s, 1, broken});
                    if (broken) break_and_indent();
                    x = e[1];
                    continue;
                }
                text("}");
            }
        }
        // The element is done: the next one of the innermost open sequence,
        // or that sequence's closing brace.
        for (;;) {
            if (stack.empty() || stopped()) return;
            Frame& f = stack.back();
            if (f.at < f.s->length) {
                text(",");
                make_room(6);
                if (stopped()) return;
                ++f.at;
                if (f.broken) break_and_indent();
                x = elements(f.s)[f.at];
                break;
            }
            --d_.depth;
            bool broken = f.broken;
            stack.pop_back();
            if (broken) break_and_indent();
            if (stopped()) return;
            text("}");
        }
    }
}

OutputTarget FileTarget(object file) { return {OutputTarget::STREAM, WritableSlot(file).stream, nullptr}; }

}  // namespace

// Console output of a display is gathered into whole lines; the rest of the
// last line is shown at the end.
void DisplayValue(ValueDisplay& d, object x) {
    GatherLines();
    Displayer(d).show(x);
    FlushLines();
}

std::int64_t DisplayVariable(const OutputTarget& target, object x, std::int64_t lines, std::int64_t width,
                             std::int64_t start_column, bool pretty) {
    bool to_stderr = target.kind == OutputTarget::STREAM && target.stream == stderr;
    ValueDisplay d{target, lines, start_column, start_column + 1, 0, width, pretty, !to_stderr};
    DisplayValue(d, x);
    return d.column;
}

void PrintValue(object file, object x) {
    ValueDisplay d{FileTarget(file), UNLIMITED, 0, 0, 0, UNLIMITED, false, false};
    DisplayValue(d, x);
}

void QuickPrint(object file, object x) {
    ValueDisplay d{FileTarget(file), UNLIMITED, 0, 0, 0, ConsoleColumns() - 8, true, false};
    DisplayValue(d, x);
    Emit(d.target, "\n", 1);
}

// Console output is gathered into whole lines here too; a failure part way
// leaves the gathered rest to the report, which shows it first.
void PrintFormatted(object file, object format, object values) {
    const OutputTarget out = FileTarget(file);
    GatherLines();
    FormatTo(out, format, values, "printf", msg::NotEnoughPrintf);
    FlushLines();
}

object SprintFormatted(object format, object values) {
    std::string text;
    FormatTo({OutputTarget::BUFFER, nullptr, &text}, format, values, "sprintf", msg::NotEnoughSprintf);
    return BytesToSequence(text.data(), text.size());
}

// ---- the executor's entries ------------------------------------------------------------

void rt_print(object file, object value) { PrintValue(file, value); }
void rt_qprint(object file, object value) { QuickPrint(file, value); }
void rt_printf(object file, object format, object values) { PrintFormatted(file, format, values); }
object rt_sprintf(object format, object values) { return SprintFormatted(format, values); }
