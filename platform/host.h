// Facts about the host and the interpreter's place on it: the fixed platform
// settings, the interpreter's own file and the folder it is installed in.
#pragma once

#include <string>

#include "platform/cp866.h"

// The extension a main file's name gets when it has none.
inline constexpr const char DefaultExtension[] = ".vnw";

// The values that differ between the host families, in one place.
namespace host_values {
#ifdef _WIN32
inline constexpr int kPlatformCode = 2;
inline constexpr bool kWindows = true;
inline constexpr const char* kPlatformName[] = {"WIN32", "WIN32 сборка с OW"_cp866};  // message 14
inline constexpr char kPathListSeparator = ';';
inline constexpr char kDirectorySeparator = '\\';
#else
inline constexpr int kPlatformCode = 3;
inline constexpr bool kWindows = false;
inline constexpr const char* kPlatformName[] = {"Linux", "Linux"};  // message 14
inline constexpr char kPathListSeparator = ':';
inline constexpr char kDirectorySeparator = '/';
#endif
// Any of these ends the directory part of a name, on every host.
inline constexpr const char kDirectoryPartEnds[] = "\\/:";
}  // namespace host_values

// The host's fixed settings.
struct PlatformSettingsRecord {
    int platform_code;              // 3: Linux, 2: Windows
    bool windows_flag;
    bool unix_flag;
    char path_list_separator;       // PATH and VLINC
    char directory_separator;       // used when joining names
    const char* directory_part_ends;  // characters that end a directory part
    const char* default_extension;
    const char* platform_name;      // message 14 in the chosen language, set at start-up
};
inline PlatformSettingsRecord PlatformSettings = {
    .platform_code = host_values::kPlatformCode,
    .windows_flag = host_values::kWindows,
    .unix_flag = !host_values::kWindows,
    .path_list_separator = host_values::kPathListSeparator,
    .directory_separator = host_values::kDirectorySeparator,
    .directory_part_ends = host_values::kDirectoryPartEnds,
    .default_extension = DefaultExtension,
    .platform_name = "",
};

// The interpreter's own file name (/proc/self/exe, GetModuleFileNameA), or
// the fallback name when it cannot be read.
std::string ModuleFileName();

// The name of the locale that decides the language of messages: the first
// of LC_ALL, LC_MESSAGES and LANG that is set and not empty, in the order
// POSIX gives them; "" when none is, and always on Windows, whose messages
// are English without language.er.
std::string MessagesLocale();

// VLDIR when set, else the installation's folder that holds include/, else
// the host's default (the source tree on Linux, "\\VORLAN" on Windows).
std::string FindInstallDir();

// Installation directory; the include search ends in InstallDir/include.
// Start-up sets it (VLDIR, else the installation's data directory).
extern std::string InstallDir;

// Directory part of the main file's name including its final '\\', '/' or
// ':', or "./" when it has none. Relative include names are looked up here.
extern std::string MainFileDir;
