// Processes, environment and clock on a POSIX host. Children are started
// with posix_spawn, which reports a program that cannot be executed as an
// error of the call itself, so "cannot be started" needs no pipe trick.
#include "platform/processes.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

extern char** environ;

std::int64_t MonotonicMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t SleepMilliseconds(std::int64_t milliseconds) {
    if (milliseconds <= 0) return 0;
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    if (nanosleep(&left, &left) == 0 || errno != EINTR) return 0;
    return std::int64_t(left.tv_sec) * 1000 + (left.tv_nsec + 999999) / 1000000;
}

const char* EnvironmentValue(const char* name) { return std::getenv(name); }

namespace {

// Starts words[0] (along PATH when it has no '/') and waits for it.
int SpawnAndWait(char* const* words) {
    // The child shares our standard streams: what we wrote must come first.
    std::fflush(nullptr);
    pid_t child;
    if (posix_spawnp(&child, words[0], nullptr, nullptr, words, environ) != 0) return -1;
    int status;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

int RunThroughShell(const char* command) {
    const char* shell = EnvironmentValue("ComSpec");
    if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
    char* words[] = {const_cast<char*>(shell), const_cast<char*>("-c"), const_cast<char*>(command), nullptr};
    return SpawnAndWait(words);
}

int RunProgram(char* const* words) { return words[0] == nullptr ? -1 : SpawnAndWait(words); }
