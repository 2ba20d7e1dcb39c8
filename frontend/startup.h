// Start-up of vnw: the command line, the platform settings, the message
// language, the prompt for the main file and the fixed order in which the
// compiler is set up, run and handed over to the executor.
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

// The interpreter's own file name: /proc/self/exe, or "vnw" when it cannot
// be read.
std::string ModuleFileName();

// The host's fixed settings.
struct PlatformSettingsRecord {
    int platform_code;              // 3: Linux
    bool windows_flag;              // 0 on this host
    bool unix_flag;                 // 1 on this host
    char path_list_separator;       // PATH and VLINC
    char directory_separator;       // used when joining names
    const char* directory_part_ends;  // characters that end a directory part
    const char* default_extension;
    const char* platform_name;      // message 14 in the chosen language
};
extern PlatformSettingsRecord PlatformSettings;

// VLDIR when set, else the data directory that holds include/.
std::string FindInstallDir();

// Chooses UiLanguage from the first byte of `file` ('r' is Russian).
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

// The whole start-up in its fixed order, from the process arguments; never
// returns.
[[noreturn]] void StartVnw(int argc, char** argv);
