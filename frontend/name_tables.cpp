/*
 * Builds, at compile time, the table of predefined names and the table of words that syntax errors
 * use for tokens. Keywords and built-ins are first written as twin rows, one English and one
 * Russian spelling sharing the same data, so the two languages cannot drift apart. A compile-time
 * check compares the built-ins' argument counts with the operand layouts of their opcodes. The
 * twin rows are then spread into the flat, numbered PredefinedNameTable, where the place of a twin
 * row decides its row numbers. TokenDisplayTable stands apart and is written out directly.
 */
#include "frontend/name_tables.h"

#include "executor/opcodes.h"
#include "frontend/symbol_table.h"
#include "frontend/tokens.h"
#include "platform/cp866.h"

namespace {

// A keyword and its Russian twin.
struct KeywordPair {
    const char* english;
    // Written with the _cp866 suffix, which converts the literal during constant evaluation, so
    // the finished table already holds CP866 bytes and nothing is converted at run time.
    const char* russian;
    // Both spellings yield this one token, so the token alone does not tell which language the
    // source used.
    int token;
};

// A built-in and its Russian twin; both spellings share the rest of the row.
struct BuiltinPair {
    const char* english;
    const char* russian;
    // PROC, FUNC or TYPE; the layout check below also uses it to decide whether the opcode needs
    // an operand for a result.
    int token;
    // Must be a valid index into OpcodeLayouts. It need not be unique: machine_func and mf are
    // separate rows with the same opcode, as are machine_proc and mp.
    int opcode;
    // Counts only the arguments written in the source, not the result operand or the extra one of
    // ROUTINE_ID.
    int arg_count;
    int effects;
};

// Short names for the three token kinds a built-in can have, which keep the rows of Builtins
// narrow enough to read as columns.
constexpr int PROC = TK_PROC_NAME;
constexpr int FUNC = TK_FUNC_NAME;
constexpr int TYPE = TK_TYPE_NAME;

// The order is part of the numbering: the pair at index k becomes rows 1 + k and 25 + k, so "if"
// is rows 1 and 25 and "xor" rows 24 and 48. Moving a pair renumbers it, and the compact source
// form refers to keywords by these numbers. A pair too many does not compile, but a pair too few
// leaves a zeroed entry with null names, so KEYWORD_COUNT must change together with the list.
constexpr KeywordPair Keywords[KEYWORD_COUNT] = {
    {"if", "если"_cp866, IF},
    {"end", "стоп"_cp866, TK_END},
    {"then", "то"_cp866, TK_THEN},
    {"procedure", "процедура"_cp866, TK_PROCEDURE},
    {"else", "иначе"_cp866, ELSE},
    {"for", "от"_cp866, FOR},
    {"return", "выдать"_cp866, TK_RETURN},
    {"do", "цикл"_cp866, TK_DO},
    {"elsif", "а_если"_cp866, TK_ELSIF},
    {"while", "пока"_cp866, WHILE},
    {"type", "тип"_cp866, TK_TYPE},
    {"constant", "всегда"_cp866, TK_CONSTANT},
    {"to", "до"_cp866, TK_TO},
    {"and", "и"_cp866, AND},
    {"or", "или"_cp866, OR},
    {"exit", "выйти"_cp866, EXIT},
    {"function", "функция"_cp866, TK_FUNCTION},
    {"global", "везде"_cp866, TK_GLOBAL},
    {"by", "по"_cp866, TK_BY},
    {"not", "не"_cp866, NOT},
    {"include", "учесть"_cp866, TK_INCLUDE},
    {"with", "с"_cp866, TK_WITH},
    {"without", "без"_cp866, TK_WITHOUT},
    {"xor", "но"_cp866, XOR},
};

// Column abbreviations for the side-effect masks. ANY has the IO bit set too, so a test for IO
// also catches the rows marked ANY.
constexpr int NONE = EFFECTS_NONE;
constexpr int IO = EFFECTS_IO;
constexpr int ANY = EFFECTS_ANYTHING;

// As with the keywords, position fixes the numbers: index k gives rows 49 + k and 115 + k, so
// "length" is rows 49 and 115 and "platform", at index 65, rows 114 and 180. A new built-in shifts
// the rows after it, and BUILTIN_COUNT and the constants derived from it must keep pace.
constexpr BuiltinPair Builtins[BUILTIN_COUNT] = {
    {"length", "длина"_cp866, FUNC, LENGTH, 1, NONE},
    {"puts", "вывести"_cp866, PROC, PUTS, 2, IO},
    {"integer", "целое"_cp866, TYPE, IS_AN_INTEGER, 1, NONE},
    {"sequence", "ряд"_cp866, TYPE, IS_A_SEQUENCE, 1, NONE},
    {"position", "знакоместо"_cp866, PROC, POSITION, 2, IO},
    {"object", "объект"_cp866, TYPE, IS_AN_OBJECT, 1, NONE},
    {"append", "добавить"_cp866, FUNC, APPEND, 2, NONE},
    {"prepend", "прибавить"_cp866, FUNC, PREPEND, 2, NONE},
    {"print", "печатать"_cp866, PROC, PRINT, 2, IO},
    {"printf", "печатать_в_формате"_cp866, PROC, PRINTF, 3, IO},
    {"clear_screen", "очистить_экран"_cp866, PROC, CLEAR_SCREEN, 0, IO},
    {"floor", "целая_часть"_cp866, FUNC, FLOOR, 1, NONE},
    {"getc", "получить_байт"_cp866, FUNC, GETC, 1, IO},
    {"gets", "получить_строку"_cp866, FUNC, GETS, 1, IO},
    {"get_key", "получить_клавишу"_cp866, FUNC, GET_KEY, 0, NONE},
    {"rand", "случайные_числа"_cp866, FUNC, RAND, 1, NONE},
    {"repeat", "повторить"_cp866, FUNC, REPEAT, 2, NONE},
    {"atom", "число"_cp866, TYPE, IS_AN_ATOM, 1, NONE},
    {"compare", "сравнить"_cp866, FUNC, COMPARE, 2, NONE},
    {"find", "найти"_cp866, FUNC, FIND, 2, NONE},
    {"match", "сопоставить"_cp866, FUNC, MATCH, 2, NONE},
    {"time", "время"_cp866, FUNC, TIME, 0, NONE},
    {"command_line", "командная_строка"_cp866, FUNC, COMMAND_LINE, 0, NONE},
    {"open", "открыть"_cp866, FUNC, OPEN, 2, IO},
    {"close", "закрыть"_cp866, PROC, CLOSE, 1, IO},
    {"trace", "трасса"_cp866, PROC, TRACE, 1, NONE},
    {"getenv", "получить_окружение"_cp866, FUNC, GETENV, 1, NONE},
    {"sqrt", "корень"_cp866, FUNC, SQRT, 1, NONE},
    {"sin", "синус"_cp866, FUNC, SIN, 1, NONE},
    {"cos", "косинус"_cp866, FUNC, COS, 1, NONE},
    {"tan", "тангенс"_cp866, FUNC, TAN, 1, NONE},
    {"log", "логарифм"_cp866, FUNC, LOG, 1, NONE},
    {"system", "команда_ОС"_cp866, PROC, SYSTEM, 2, IO},
    {"date", "дата"_cp866, FUNC, DATE, 0, NONE},
    {"remainder", "остаток"_cp866, FUNC, REMAINDER, 2, NONE},
    {"power", "степень"_cp866, FUNC, POWER, 2, NONE},
    {"machine_func", "машинная_функция"_cp866, FUNC, MACHINE_FUNC, 2, IO},
    {"mf", "мф"_cp866, FUNC, MACHINE_FUNC, 2, IO},
    {"machine_proc", "машинная_процедура"_cp866, PROC, MACHINE_PROC, 2, IO},
    {"mp", "мп"_cp866, PROC, MACHINE_PROC, 2, IO},
    {"abort", "прервать"_cp866, PROC, ABORT, 1, IO},
    {"peek", "читать_из_памяти"_cp866, FUNC, PEEK, 1, NONE},
    {"poke", "записать_в_память"_cp866, PROC, POKE, 2, IO},
    {"call", "вызвать"_cp866, PROC, CALL, 1, IO},
    {"sprintf", "печатать_в_ряд"_cp866, FUNC, SPRINTF, 2, NONE},
    {"arctan", "арктангенс"_cp866, FUNC, ARCTAN, 1, NONE},
    {"and_bits", "И_побитно"_cp866, FUNC, AND_BITS, 2, NONE},
    {"or_bits", "ИЛИ_побитно"_cp866, FUNC, OR_BITS, 2, NONE},
    {"xor_bits", "НО_побитно"_cp866, FUNC, XOR_BITS, 2, NONE},
    {"not_bits", "НЕ_побитно"_cp866, FUNC, NOT_BITS, 1, NONE},
    {"pixel", "точки"_cp866, PROC, PIXEL, 2, IO},
    {"get_pixel", "цвет_точек"_cp866, FUNC, GET_PIXEL, 1, NONE},
    {"mem_copy", "копировать_память"_cp866, PROC, MEM_COPY, 3, IO},
    {"mem_set", "заполнить_память"_cp866, PROC, MEM_SET, 3, IO},
    {"c_proc", "процедура_Си"_cp866, PROC, C_PROC, 2, ANY},
    {"c_func", "функция_Си"_cp866, FUNC, C_FUNC, 2, ANY},
    {"routine_id", "подпрограмма_номер"_cp866, FUNC, ROUTINE_ID, 1, NONE},
    {"call_proc", "вызвать_процедуру"_cp866, PROC, CALL_PROC, 2, ANY},
    {"call_func", "вызвать_функцию"_cp866, FUNC, CALL_FUNC, 2, ANY},
    {"poke4", "записать_в_память_4_байта"_cp866, PROC, POKE4, 2, IO},
    {"peek4s", "читать_из_памяти_4_байта_со_знаком"_cp866, FUNC, PEEK4S, 1, NONE},
    {"peek4u", "читать_из_памяти_4_байта_без_знака"_cp866, FUNC, PEEK4U, 1, NONE},
    {"profile", "профиль"_cp866, PROC, PROFILE, 1, NONE},
    {"equal", "равно"_cp866, FUNC, EQUAL, 2, NONE},
    {"system_exec", "внешняя_программа"_cp866, FUNC, SYSTEM_EXEC, 2, IO},
    {"platform", "платформа"_cp866, FUNC, PLATFORM, 0, NONE},
};

// A built-in's opcode has one symbol operand per argument, one more for the
// result of a function or type, and for ROUTINE_ID one more still: the
// routine it is written in.
constexpr bool ArgumentCountsFitLayouts() {
    for (const BuiltinPair& b : Builtins) {
        const OperandLayout& layout = OpcodeLayouts[std::size_t(b.opcode)];
        // Only a Fixed layout is accepted; any other form fails the check before its operands
        // string is read.
        if (layout.form != LayoutForm::Fixed) return false;
        int symbols = 0;
        // Each 'S' in the operands string stands for one symbol operand; other kinds of operand
        // are not counted.
        for (const char* kind = layout.operands; *kind; kind++) symbols += *kind == 'S';
        // The comparisons add 0 or 1. For example, puts needs 2 + 0 + 0 = 2 symbols, length 1 + 1
        // + 0 = 2, and routine_id 1 + 1 + 1 = 3.
        if (symbols != b.arg_count + (b.token != PROC) + (b.opcode == ROUTINE_ID)) return false;
    }
    return true;
}
// A wrong count or opcode layout stops the build here instead of producing a call whose operands
// do not match its opcode.
static_assert(ArgumentCountsFitLayouts(), "a built-in's argument count fits its opcode's layout");

// Lays the twin tables out in row order: English keywords, Russian
// keywords, English built-ins, Russian built-ins, then _toplevel_.
constexpr std::array<PredefinedName, PREDEFINED_NAME_COUNT + 1> BuildPredefinedNames() {
    std::array<PredefinedName, PREDEFINED_NAME_COUNT + 1> rows{};
    // An empty string rather than the null pointer left by zero-initialisation, so the name in row
    // 0 can still be read as a C string.
    rows[0] = {"", 0, 0, 0, 0, 0};
    for (int k = 0; k < KEYWORD_COUNT; ++k) {
        const KeywordPair& w = Keywords[k];
        rows[1 + k] = {w.english, SCOPE_KEYWORD, w.token, 0, 0, EFFECTS_NONE};
        // The Russian twin lies exactly KEYWORD_COUNT rows after the English one, with the same
        // token.
        rows[1 + KEYWORD_COUNT + k] = {w.russian, SCOPE_KEYWORD, w.token, 0, 0, EFFECTS_NONE};
    }
    for (int k = 0; k < BUILTIN_COUNT; ++k) {
        const BuiltinPair& b = Builtins[k];
        rows[FIRST_BUILTIN_ROW + k] = {b.english, SCOPE_PREDEFINED, b.token, b.opcode, b.arg_count, b.effects};
        // The twin offset here is BUILTIN_COUNT, so "puts" at index 1 fills rows 50 and 116.
        rows[FIRST_BUILTIN_ROW + BUILTIN_COUNT + k] = {b.russian, SCOPE_PREDEFINED, b.token, b.opcode,
                                                       b.arg_count, b.effects};
    }
    // Has no Russian twin and no opcode, and it is not in Builtins, so the layout check does not
    // cover it. Its mask claims every effect.
    rows[TOPLEVEL_ROW] = {"_toplevel_", SCOPE_PREDEFINED, TK_PROC_NAME, 0, 0, EFFECTS_ANYTHING};
    return rows;
}

}  // namespace

// constinit makes the build fail if the table cannot be computed at compile time, so it is ready
// before any dynamic initialiser runs, whatever the order of the source files. The extern
// declaration in the header gives this const object external linkage.
constinit const std::array<PredefinedName, PREDEFINED_NAME_COUNT + 1> PredefinedNameTable = BuildPredefinedNames();

// Each row carries its own token, so unlike the tables above a row's position gives it no number.
// Russian keyword texts show both spellings, as in 'если-if', because either may be written. Plain
// and namespace-qualified names share their words: TK_FUNC_NAME and TK_QUAL_FUNC both read "a
// function".
constinit const std::array<TokenDisplayRow, TOKEN_DISPLAY_COUNT> TokenDisplayTable = {{
    {AND, {"'and'", "'и-and'"_cp866}},
    {TK_NUMBER, {"a number", "число"_cp866}},
    {TK_BANG, {"'!'", "'!'"}},
    {TK_BY, {"'by'", "'по-by'"_cp866}},
    {TK_COLON, {"':'", "':'"}},
    {TK_COMMA, {"','", "','"}},
    {CONCAT, {"'&'", "'&'"}},
    {TK_CONSTANT, {"'constant'", "'всегда-constant'"_cp866}},
    {DIVIDE, {"'/'", "'/'"}},
    {TK_DO, {"'do'", "'цикл-do'"_cp866}},
    {ELSE, {"'else'", "'иначе-else'"_cp866}},
    {TK_ELSIF, {"'elsif'", "'а_если-elsif'"_cp866}},
    {TK_END, {"'end'", "'стоп-end'"_cp866}},
    {TK_EOF, {"the end of file", "конец файла"_cp866}},
    {EQUALS, {"'='", "'='"}},
    {EXIT, {"'exit'", "'выйти-exit'"_cp866}},
    {FOR, {"'for'", "'от-for'"_cp866}},
    {TK_FUNC_NAME, {"a function", "функция"_cp866}},
    {TK_FUNCTION, {"'function'", "'функция-function'"_cp866}},
    {TK_GLOBAL, {"'global'", "'везде-global'"_cp866}},
    {GREATER, {"'>'", "'>'"}},
    {GREATEREQ, {"'>='", "'>= или !<'"_cp866}},
    {IF, {"'if'", "'если-if'"_cp866}},
    {TK_ILLEGAL, {"an illegal character", "чужой символ"_cp866}},
    {TK_INCLUDE, {"'include'", "'учесть-include'"_cp866}},
    {TK_LBRACE, {"'{'", "'{'"}},
    {TK_LPAREN, {"'('", "'('"}},
    {TK_LBRACKET, {"'['", "'['"}},
    {LESS, {"'<'", "'<'"}},
    {LESSEQ, {"'<='", "'<= или !>'"_cp866}},
    {MINUS, {"'-'", "'-'"}},
    {MULTIPLY, {"'*'", "'*'"}},
    {TK_NAMESPACE, {"a namespace qualifier", "префикс области имен"_cp866}},
    {CC_NEWLINE, {"end-of-line", "конец строки"_cp866}},
    {NOT, {"'not'", "'не-not'"_cp866}},
    {NOTEQ, {"'!='", "'!='"}},
    {OR, {"'or'", "'или-or'"_cp866}},
    {PLUS, {"'+'", "'+'"}},
    {TK_PROC_NAME, {"a procedure", "процедура"_cp866}},
    {TK_PROCEDURE, {"'procedure'", "'процедура-procedure'"_cp866}},
    {TK_QUAL_VARIABLE, {"a variable", "переменная"_cp866}},
    {TK_QUAL_FUNC, {"a function", "функция"_cp866}},
    {TK_QUAL_PROC, {"a procedure", "процедура"_cp866}},
    {TK_QUAL_TYPE, {"a type", "тип"_cp866}},
    {TK_RBRACE, {"'}'", "'}'"}},
    {TK_RPAREN, {"')'", "')'"}},
    {TK_RBRACKET, {"']'", "']'"}},
    {TK_RETURN, {"'return'", "'выдать-return'"_cp866}},
    {TK_DOTDOT, {"a slice", "отрезок"_cp866}},
    {TK_STRING, {"a character string", "строка текста"_cp866}},
    {TK_TO, {"'to'", "'до-to'"_cp866}},
    {TK_THEN, {"'then'", "'то-then'"_cp866}},
    {TK_TYPE_NAME, {"a type", "тип"_cp866}},
    {TK_TYPE, {"'type'", "'тип-type'"_cp866}},
    {TK_VARIABLE, {"a variable", "переменная"_cp866}},
    {TK_WITH, {"'with'", "'с-with'"_cp866}},
    {TK_WITHOUT, {"'without'", "'без-without'"_cp866}},
    {WHILE, {"'while'", "'пока-while'"_cp866}},
    {TK_QUESTION, {"'?'", "'?'"}},
}};
