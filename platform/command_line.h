// The command line: its words as the process received them, the words the
// running program sees, and the compiler's view of them.
#pragma once

#include <string>
#include <vector>

// Splits a command-line text into words, in place: blanks, tabs and line
// feeds separate words; a word starting with '"' runs to the next '"' (or
// the end of the text) without its quotes. Each word is ended by writing NUL
// over the character after it. Word 0 is `program_name`; the array ends
// with a null entry. `word_count` is set to the number of words, word 0
// included.
std::vector<char*> SplitCommandLine(char* text, char* program_name, int& word_count);

// The words kept for the running program's command_line: word 0 (the
// interpreter's path) twice, then the words after the program's own name.
extern std::vector<std::string> CommandWords;

// The compiler's view of the command line: {interpreter path, interpreter
// path, main file as typed, program arguments...}; replaced by {path, typed
// name} when the main file is asked for.
extern std::vector<std::string> CompilerCommandLine;
