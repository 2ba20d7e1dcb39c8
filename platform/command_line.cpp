// The words of the command line.
#include "platform/command_line.h"

// Cuts a command line into words that point into the caller's own buffer, so the buffer must
// outlive them, and holds the two word lists declared in the header.
std::vector<std::string> CommandWords;
std::vector<std::string> CompilerCommandLine;

static bool IsWordGap(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::vector<char*> SplitCommandLine(char* text, char* program_name, int& word_count) {
    std::vector<char*> words{program_name};
    char* p = text;
    while (*p) {
        if (IsWordGap(*p)) {
            ++p;
            continue;
        }
        char* word = p;
        if (*p == '"') {
            word = ++p;
            while (*p && *p != '"') ++p;
        } else {
            while (*p && !IsWordGap(*p)) ++p;
        }
        words.push_back(word);
        // For `"a b"c` the closing quote becomes NUL and c starts a new word.
        if (*p) *p++ = '\0';  // end the word in place and resume after it
    }
    word_count = int(words.size());
    words.push_back(nullptr);
    return words;
}
