// vnw's own options: a first word of the command line that asks for the
// usage or the version instead of naming a main file.
#pragma once

#include <string>

// When `word` is one of the options ("--help", "-h", "--version", "-v") and
// no file of that name exists, as given or with the default extension,
// writes its text to standard output and ends the process with exit code
// 0; otherwise returns.
void RunOption(const std::string& word);
