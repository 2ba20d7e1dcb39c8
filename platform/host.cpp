// The platform settings of this host and the probes for the interpreter's
// own file and its install folder.
#include "platform/host.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

std::string InstallDir;
std::string MainFileDir = "./";

std::string ModuleFileName() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && n < ssize_t(sizeof path) ? std::string(path, n) : std::string("vnw");
}

std::string MessagesLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return "";
}

std::string FindInstallDir() {
    if (const char* dir = std::getenv("VLDIR")) return dir;
    // An installed vnw lives in <prefix>/bin beside <prefix>/share/vorlan; one
    // run from its build directory uses the source tree.
    std::filesystem::path installed =
        std::filesystem::path(ModuleFileName()).parent_path().parent_path() / "share" / "vorlan";
    std::error_code error;
    return std::filesystem::is_directory(installed / "include", error) ? installed.string() : VORLAN_DATA_DIR;
}
