// What the fuzz targets' replay drivers share (compiler_fuzz.cpp,
// runtime_fuzz.cpp in an ordinary build): the inputs named on the command
// line, and the replay of each with its summary.
#pragma once

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

// The files named by arguments first.. of the command line: each file, and
// every regular file under each folder, in name order.
inline std::vector<std::filesystem::path> InputFiles(int argc, char** argv, int first = 1) {
    std::vector<std::filesystem::path> files;
    for (int i = first; i < argc; ++i) {
        std::filesystem::path arg = std::filesystem::absolute(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
            files.push_back(arg);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Replays each file, then prints "N passed, N failed"; the exit code: 0 when
// there were files and every one passed.
template <typename Replay>
int ReplayEach(const std::vector<std::filesystem::path>& files, Replay replay) {
    int failed = 0;
    for (const auto& file : files) failed += !replay(file);
    std::cout << files.size() - failed << " passed, " << failed << " failed\n";
    return failed == 0 && !files.empty() ? 0 : 1;
}
