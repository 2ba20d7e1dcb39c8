// Start-up of vnw: the message language, the prompt for the main file and
// the fixed order in which the compiler is set up, run and handed over to
// the executor.
#pragma once

#include <string>

// Chooses UiLanguage from the first byte of `file` ('r' is Russian); when
// there is no such file, Russian when the messages' locale begins with "ru".
void ChooseLanguage(const char* file = "language.er");

// Shows the banner and the prompt, reads the main file's name and returns it
// trimmed; ends the run with exit code 1 when the answer is empty.
std::string AskMainFile();

// Puts the compiler's tables in their start state: the symbol table, the
// source files, the errors and warnings, the scanner.
void ResetCompilerTables();

// Resolves and opens the main file (reporting messages 91 and 92 when it
// cannot be opened) and compiles the program into the compiler's tables;
// returns after the main file's last line. Every error ends the run.
void CompileProgram(const std::string& main_file);

// Asks for the main file unless the command line names it, compiles the
// program and hands it to the executor; never returns.
[[noreturn]] void FrontEndMain();

// The whole start-up in its fixed order, from the process arguments (a first
// word may be one of vnw's options instead of the main file); never returns.
[[noreturn]] void StartVnw(int argc, char** argv);
