// vnw's options: a table of the words and the texts they show.
#include "driver/options.h"

#include "frontend/messages.h"
#include "objects/failure.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/host.h"

namespace {

// Matches one word against a small table that pairs each spelling with a function printing its
// text, then ends the process. StartVnw calls RunOption once the message language is chosen and
// before the compiler's tables are reset, so an option never reaches compilation.
constexpr MessagePair Usage{
    "usage: vnw [file[.vnw] [arguments...]]\n"
    "Compiles the main file and the files it includes, then runs the program;\n"
    "without a file name vnw asks for one. A name without an extension gets .vnw.\n"
    "  -h, --help     show this text\n"
    "  -v, --version  show the version\n",
    "вызов: vnw [файл[.vnw] [аргументы...]]\n"
    "Компилирует главный файл и включаемые им файлы, затем исполняет программу;\n"
    "без имени файла vnw спрашивает его. К имени без расширения добавляется .vnw.\n"
    "  -h, --help     показать этот текст\n"
    "  -v, --version  показать версию\n"_cp866};

void ShowUsage() { PutMessage(1, Usage.chosen()); }

void ShowVersion() {
    PutMessage(1, MsgBanner);
    PutMessage(1, MsgPlatformLine);
}

// Both spellings of an option are rows of their own sharing one function; a new option also needs
// its line in both languages of Usage.
const struct {
    const char* word;
    void (*show)();
} Options[] = {
    {"--help", ShowUsage},
    {"-h", ShowUsage},
    {"--version", ShowVersion},
    {"-v", ShowVersion},
};

}  // namespace

void RunOption(const std::string& word) {
    for (const auto& option : Options) {
        // The whole word must match, case included: "-V" passes every row and returns, and is then
        // taken as the main file's name.
        if (word != option.word) continue;
        // A file of that name is a main file like any other.
        if (name_kind(word) != NameKind::Nothing || name_kind(word + DefaultExtension) != NameKind::Nothing) return;
        option.show();
        EndProcess(0);
    }
}
