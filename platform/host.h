// Facts about the host and the interpreter's place on it: the fixed platform
// settings, the interpreter's own file and the folder it is installed in.
#pragma once

#include <string>

// The extension a main file's name gets when it has none.
inline constexpr const char DefaultExtension[] = ".vnw";

// The host's fixed settings.
struct PlatformSettingsRecord {
    int platform_code;              // 3: Linux
    bool windows_flag;              // 0 on this host
    bool unix_flag;                 // 1 on this host
    char path_list_separator;       // PATH and VLINC
    char directory_separator;       // used when joining names
    const char* directory_part_ends;  // characters that end a directory part
    const char* default_extension;
    const char* platform_name;      // message 14 in the chosen language, set at start-up
};
extern PlatformSettingsRecord PlatformSettings;

// The interpreter's own file name: /proc/self/exe, or "vnw" when it cannot
// be read.
std::string ModuleFileName();

// The name of the locale that decides the language of messages: the first
// of LC_ALL, LC_MESSAGES and LANG that is set and not empty, in the order
// POSIX gives them; "" when none is.
std::string MessagesLocale();

// VLDIR when set, else the data directory that holds include/.
std::string FindInstallDir();

// Installation directory; the include search ends in InstallDir/include.
// Start-up sets it (VLDIR, else the installation's data directory).
extern std::string InstallDir;

// Directory part of the main file's name including its final '\\', '/' or
// ':', or "./" when it has none. Relative include names are looked up here.
extern std::string MainFileDir;
