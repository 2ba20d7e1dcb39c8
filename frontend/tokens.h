// Token codes. Operator and several keyword tokens carry the number of the IL
// opcode that implements them, so a two-operand operator's token is its opcode.
#pragma once

#include "executor/opcodes.h"

enum TokenKind : int {
    // Tokens that are opcodes: LESS, GREATEREQ, EQUALS, NOTEQ, LESSEQ, GREATER,
    // NOT, AND, OR, MINUS, PLUS, MULTIPLY, DIVIDE, CONCAT, IF, FOR, ELSE, WHILE,
    // EXIT and XOR use the Opcode values of the same name.
    TK_PROC_NAME = 27,
    TK_END = 402,
    TK_TO = 403,
    TK_BY = 404,
    TK_PROCEDURE = 405,
    TK_FUNCTION = 406,
    TK_THEN = 409,
    TK_DO = 410,
    TK_GLOBAL = 411,
    TK_RETURN = 412,
    TK_ELSIF = 413,
    TK_TYPE = 415,
    TK_CONSTANT = 416,
    TK_INCLUDE = 417,
    TK_WITH = 419,
    TK_WITHOUT = 420,
    TK_VARIABLE = -100,
    TK_FUNC_NAME = 501,
    TK_NUMBER = 502,
    TK_STRING = 503,
    TK_TYPE_NAME = 504,
    TK_QUAL_VARIABLE = 515,
    TK_DOTDOT = 516,
    TK_PLUS_ASSIGN = 518,
    TK_MINUS_ASSIGN = 519,
    TK_MULTIPLY_ASSIGN = 520,
    TK_DIVIDE_ASSIGN = 521,
    TK_CONCAT_ASSIGN = 522,
    TK_NAMESPACE = 523,
    TK_QUAL_FUNC = 524,
    TK_QUAL_PROC = 525,
    TK_QUAL_TYPE = 526,
    TK_BANG = -1,
    TK_ILLEGAL = -20,
    TK_EOF = -21,
    TK_DOLLAR = -22,
    TK_COLON = -23,
    TK_LBRACE = -24,
    TK_RBRACE = -25,
    TK_LPAREN = -26,
    TK_RPAREN = -27,
    TK_LBRACKET = -28,
    TK_RBRACKET = -29,
    TK_COMMA = -30,
    TK_QUESTION = -31,
};

// True for the routine tokens: procedure, function, type.
inline bool IsRoutineToken(int token) {
    return token == TK_PROC_NAME || token == TK_FUNC_NAME || token == TK_TYPE_NAME;
}

// {token code, symbol number}; the symbol is 0 for tokens without one.
struct Token {
    int kind;
    int symbol;
};

// Classes of the scanner's ByteClassTable (compiler/scanner.h), in the same
// number space as the tokens: operator bytes have their token code as class;
// TK_ILLEGAL, TK_EOF and the single-byte punctuation tokens (all <= -20)
// are classes too. Syntax errors name CC_NEWLINE like a token.
enum ByteClass : int {
    CC_LETTER = -2,
    CC_DOT = -3,
    CC_DQUOTE = -4,
    CC_SQUOTE = -5,
    CC_NEWLINE = -6,
    CC_DIGIT = -7,
    CC_BLANK = -8,
    CC_NAME_BYTE = -9,
    CC_KEYWORD_BYTE = -10,
    CC_HASH = -11,
};
