// The message catalogue and the routines that show its texts.
#include "frontend/messages.h"

#include <cstdarg>

#include "platform/cp866.h"
#include "platform/host.h"
#include "runtime/files.h"

// Numbers left empty hold texts of other platforms and builds, never shown here.
const MessagePair MessageCatalogue[LastMessageNumber + 1] = {
    /*  0 */ {"", ""},
    /*  1 */ {"Bilingual Vorlan Interpreter " VORLAN_VERSION " ",
              "Двуязычный интерпретатор Vorlan " VORLAN_VERSION " "_cp866},
    /*  2 */ {"", ""},
    /*  3 */ {"", ""},
    /*  4 */ {"", ""},
    /*  5 */ {"", ""},
    /*  6 */ {"for Linux.\n", "для Linux.\n"_cp866},
    /*  7 */ {"", ""},
    /*  8 */ {"This program is built from source code provided by the Vorlan project;\n"
              "that source code has been changed since it was provided.\n",
              "Эта программа собрана из исходного кода, предоставленного проектом Vorlan;\n"
              "с тех пор этот исходный код был изменён.\n"_cp866},
    /*  9 */ {"The Vorlan project\n",
              "Проект Vorlan не несёт ответственности за использование этой программы\n"
              "на вашей машине.\n"_cp866},
    /* 10 */ {"The Vorlan project is not responsible for any damage caused by this program.\n",
              "Проект Vorlan\n"_cp866},
    /* 11 */ {"\nfile name to execute? ", "\nкакой файл исполнить? "_cp866},
    /* 12 */ {"", ""},
    /* 13 */ {"", ""},
    /* 14 */ {host_values::kPlatformName[0], host_values::kPlatformName[1]},
    /* 15 */ {"", ""},
    /* 16 */ {"Too many warnings - no more will be issued",
              "Слишком много предупреждений - вывод остановлен"_cp866},
    /* 17 */ {"Warning: %s\n", "Внимание: %s\n"_cp866},
    /* 18 */ {"\nPress Enter\n", "\nНажмите Enter\n"_cp866},
    /* 19 */ {"Can't create error message file: ", "Не могу создать файл сообщения об ошибке: "_cp866},
    /* 20 */ {"<end-of-file>\n", "<конец-файла>\n"_cp866},
    /* 21 */ {"%s is not supported in Vorlan for %s", "%s не работает в Vorlan для %s"_cp866},
    /* 22 */ {"", ""},
    /* 23 */ {"Internal Error at %s:%d - %s\n", "Внутренняя Ошибка по %s:%d - %s\n"_cp866},
    /* 24 */ {"attempt to redefine %s", "попытка переопределения %s"_cp866},
    /* 25 */ {"local constant", "местная константа"_cp866},
    /* 26 */ {"local variable", "местная переменная"_cp866},
    /* 27 */ {"parameter", "аргумент"_cp866},
    /* 28 */ {"private variable", "частная переменная"_cp866},
    /* 29 */ {"not used", "не используется"_cp866},
    /* 30 */ {"never assigned a value", "не имеет величины"_cp866},
    /* 31 */ {"%s %s in %s() in %s is %s", "%s %s в %s() в %s - %s"_cp866},
    /* 32 */ {"%s %s in %s is %s", "%s %s в %s - %s"_cp866},
    /* 33 */ {"illegal character (ASCII 0)", "недопустимый символ в исходном коде (ASCII 0)"_cp866},
    /* 34 */ {"can't open %s", "не могу открыть %s"_cp866},
    /* 35 */ {"can't find %s in %s\nor in %s%sinclude", "не могу найти %s ни в %s,\nни в %s%sinclude"_cp866},
    /* 36 */ {"can't find %s in %s\nor in %s\nor in %s%sinclude",
              "не могу найти %s ни в %s,\nни в %s,\nни в %s%sinclude"_cp866},
    /* 37 */ {"includes are nested too deeply", "глубина вложенности библиотек превысила допустимую"_cp866},
    /* 38 */ {"program includes too many files", "программа включает слишком много библиотек"_cp866},
    /* 39 */ {"unknown escape character", "недопустимый управляющий символ"_cp866},
    /* 40 */ {"number not formed correctly", "число записано неверно"_cp866},
    /* 41 */ {"an identifier is expected here", "здесь ожидается имя"_cp866},
    /* 42 */ {"only one decimal point allowed", "допустима только одна десятичная точка"_cp866},
    /* 43 */ {"fractional part of number is missing", "отсутствует дробная часть числа"_cp866},
    /* 44 */ {"exponent not formed correctly", "неверная экспоненциальная форма числа"_cp866},
    /* 45 */ {"tab character found in string - use \\t instead",
              "в строке найден код табуляции - используйте \\t, а не клавишу"_cp866},
    /* 46 */ {"end of line reached with no closing \"", "строка должна завершаться кавычкой \""_cp866},
    /* 47 */ {"#! may only be on the first line of a program",
              "#! разрешено только в первой строке программы"_cp866},
    /* 48 */ {"hex number not formed correctly", "шестнадцатеричное число записано неверно"_cp866},
    /* 49 */ {"single-quote character is empty", "пара одиночных кавычек должна быть непустой"_cp866},
    /* 50 */ {"character constant is missing a closing '",
              "у символьного атома должна быть закрывающая кавычка '"_cp866},
    /* 51 */ {"Scanner()", "процедура Scanner()"_cp866},
    /* 52 */ {"missing closing quote on file name", "у имени файла должна быть закрывающая кавычка"_cp866},
    /* 53 */ {"file name is missing", "дальше должно быть имя файла"_cp866},
    /* 54 */ {"a new namespace identifier is expected here", "здесь ожидается новый префикс области имен"_cp866},
    /* 55 */ {"missing namespace qualifier", "здесь должен быть префикс области имен"_cp866},
    /* 56 */ {"improper syntax for include-as", "неверное написание оператора include-as"_cp866},
    /* 57 */ {"unknown opcode: %d", "недопустимый код операции: %d"_cp866},
    /* 58 */ {"%s:%d - statement after %s will never be executed",
              "%s:%d - оператор после %s никогда не будет выполнен"_cp866},
    /* 59 */ {"Syntax error - expected to see possibly %s, not %s", "здесь, видимо, требуется %s, а не %s"_cp866},
    /* 60 */ {"%s has not been declared", "имя %s должно быть объявлено"_cp866},
    /* 61 */ {"A namespace qualifier is needed to resolve %s.\n%s is defined as a global symbol in:\n",
              "Здесь нужен префикс области имен для %s.\nИмя %s объявлено как глобальное в:\n"_cp866},
    /* 62 */ {"%s takes %s%d argument%s", "%s требует %s%d аргумент%s"_cp866},
    /* 63 */ {"only ", "только "_cp866},
    /* 64 */ {"'$' must only appear between '[' and ']'", "'$' может быть только между '[' и ']'"_cp866},
    /* 65 */ {"%.99s:%d - call to %s() might be short-circuited",
              "%.99s:%d - по вызову %s() возможна укороченная процедура"_cp866},
    /* 66 */ {"Syntax error - expected to see an expression, not %s", "здесь ожидается выражение, а не %s"_cp866},
    /* 67 */ {"may not assign to a for-loop variable", "переменная цикла for изменяется только автоматически"_cp866},
    /* 68 */ {"may not change the value of a constant", "раз заданную величину константы невозможно изменить"_cp866},
    /* 69 */ {"Syntax error - expected to see =, +=, -=, *=, /= or &=", "здесь ожидается =, +=, -=, *=, /= или &="_cp866},
    /* 70 */ {"return must be inside a procedure or function",
              "оператор return-выдать должен быть внутри подпрограммы"_cp866},
    /* 71 */ {"exit statement must be inside a loop", "оператор exit-выйти должен быть внутри цикла"_cp866},
    /* 72 */ {"SetPS", "SetPS - частная сцена"_cp866},
    /* 73 */ {"a loop variable name is expected here", "здесь ожидается имя переменной цикла"_cp866},
    /* 74 */ {"a name is expected here", "здесь ожидается имя"_cp866},
    /* 75 */ {"a variable name is expected here", "здесь ожидается имя переменной"_cp866},
    /* 76 */ {"built-in routine %s() redefined", "переопределена встроенная подпрограмма %s()"_cp866},
    /* 77 */ {"a type is expected here", "здесь ожидается тип"_cp866},
    /* 78 */ {"a parameter name is expected here", "здесь ожидается имя аргумента"_cp866},
    /* 79 */ {"expected to see a parameter declaration, not ')'", "ожидается определение аргумента, а не ')'"_cp866},
    /* 80 */ {"badly-formed list of parameters - expected ',' or ')'",
              "неверная форма списка аргументов - ожидается ',' или ')'"_cp866},
    /* 81 */ {"types must have exactly one parameter", "тип должен иметь единственный аргумент"_cp866},
    /* 82 */ {"no value returned from function", "функция должна выдавать величину"_cp866},
    /* 83 */ {"type must return true / false value", "тип должен выдавать величину истина/ложь"_cp866},
    /* 84 */ {"sample size must be a positive integer", "размер выборки должен быть положительным целым"_cp866},
    /* 85 */ {"unknown with/without option", "такого режима with/without нет"_cp866},
    /* 86 */ {"'global' must be followed by:\n"
              "    <a type>, 'constant', 'procedure', 'type' or 'function'",
              "за 'global-везде' должно следовать:\n"
              "'constant-всегда', 'procedure-процедура',\n"
              "'type-тип', 'function-функция' или <имя пользовательского типа>"_cp866},
    /* 87 */ {"function result must be assigned or used",
              "результат функции должен присваиваться или использоваться"_cp866},
    /* 88 */ {"exit must be inside a loop", "оператор exit-выйти должен быть внутри цикла"_cp866},
    /* 89 */ {"illegal character", "этот символ не входит в число допустимых"_cp866},
    /* 90 */ {"unknown command", "такой команды в языке нет"_cp866},
    /* 91 */ {"Can't open %s\n", "Не могу открыть %s\n"_cp866},
    /* 92 */ {"\nPress Enter\n", "\nНажмите Enter\n"_cp866},
    /* 93 */ {"this character is not in code page 866", "этого символа нет в кодовой странице 866"_cp866},
};

// This pair stands outside the numbered catalogue, so MessageText cannot reach it and a user has
// to pick the language through chosen(). Neither text has a placeholder or a line end. As in the
// catalogue, the Russian text passes through _cp866, because message texts are held as code page
// 866 bytes.
const MessagePair ProfileMixWarning = {"can't mix profile and profile_time",
                                       "комбинация profile и profile_time невозможна"_cp866};

// Uses n directly as the index, so it must lie between 0 and LastMessageNumber. The language is
// looked up on each call: with UiLanguage at 2 the Russian text is returned, with any other value
// the English one. Placeholders are left in place, so number 17 in English gives "Warning: %s\n",
// ready to serve as a format. A number left empty in the catalogue gives an empty text, not a null
// pointer.
const char* MessageText(int n) { return MessageCatalogue[n].chosen(); }

// A catalogue number is turned into text here and not when the argument is made, so the language
// in force at this moment decides. A ready text is returned as it is, whatever the language.
// Callers can therefore treat both kinds alike.
std::string_view MessageArg::text() const { return is_number() ? MessageText(number_) : text_; }

// Only 1 selects standard output. Every other number, 0 and 2 included, ends up on standard error,
// so this mapping cannot reach a file the program has opened; such output has to go through the
// file services instead.
static std::FILE* StreamOf(int file) { return file == 1 ? stdout : stderr; }

// Writes the text by pointer and length, never as a format. A percent sign in it is therefore
// harmless, but placeholders are not filled in either: number 34 would appear literally as "can't
// open %s". Texts with placeholders have to be formatted first and passed in as ready text. No
// line end is added, so a text that needs one must carry it, as number 17 does and number 16 does
// not.
void PutMessage(std::FILE* stream, const MessageArg& message) {
    std::string_view text = message.text();
    WriteStream(stream, text.data(), text.size());  // the console layer shows the screen's share
}

// Takes a file number in place of a stream. Since StreamOf knows just the two standard streams, 1
// is the one value that leads to standard output.
void PutMessage(int file, const MessageArg& message) { PutMessage(StreamOf(file), message); }

// Formats in two passes: the first only measures, the second writes into a string of exactly that
// size, so the result has no fixed length limit. For the format "%.99s:%d\n" with "a.vn" and 12
// the first pass returns 8, and the string becomes "a.vn:12\n". The arguments are C variadic, so
// each must match its placeholder in type, and a std::string has to be passed as c_str(). An empty
// result can mean an empty text or a formatting error.
std::string FormatText(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    // The copy has to be taken before the first pass, because vsnprintf uses up the list it is
    // given. Reading args a second time would be undefined, so the second pass walks the copy from
    // the first argument again.
    va_copy(again, args);
    // With a null buffer and size 0 nothing is stored; the return value is the length the full
    // text would have, without its closing zero, or negative on an error.
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative size must not reach the constructor, where it would convert to a huge unsigned
    // length. Both an error and an empty text give an empty string here.
    std::string out(size > 0 ? size : 0, '\0');
    // The limit counts the closing zero, hence the + 1: for a text of 8 bytes it is 9, and the
    // zero lands on the string's own terminator at index 8. With out.size() alone the last
    // character would be cut off. For size 0 or an error the pass is skipped, as the string is
    // already final.
    if (size > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    // The copy needs its own va_end, also when the second pass was skipped, so this stays outside
    // the condition.
    va_end(again);
    return out;
}
