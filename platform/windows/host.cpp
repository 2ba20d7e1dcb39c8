// The interpreter's own file and its install folder on Windows.
#include "platform/host.h"

#include <windows.h>

#include <cstdlib>

std::string InstallDir;
std::string MainFileDir = "./";

std::string ModuleFileName() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string("VNW.EXE");
}

std::string MessagesLocale() { return ""; }

std::string FindInstallDir() {
    if (const char* dir = std::getenv("VLDIR")) return dir;
    // vnw.exe unpacked with its include\ folder beside it uses that folder.
    std::string module = ModuleFileName();
    std::size_t end = module.find_last_of("\\/:");
    if (end != std::string::npos) {
        std::string folder = module.substr(0, end);
        DWORD attributes = GetFileAttributesA((folder + "\\include").c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return folder;
    }
    return "\\VORLAN";
}
