// Page protection (POSIX) and the return of freed heap pages (jemalloc).
#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include <jemalloc/jemalloc.h>

void MakeExecutable(const void* address) {
    std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // mprotect needs a page-aligned start: with 4096-byte pages, 0x12345 becomes 0x12000 and the
    // range ends at 0x14000.
    std::uintptr_t start = std::uintptr_t(address) & ~(page - 1);
    mprotect(reinterpret_cast<void*>(start), page * 2, PROT_READ | PROT_WRITE | PROT_EXEC);
}

void ReturnFreedPages() {
    char name[32];
    // The all-arenas index is part of the control's name, so one call purges every arena.
    std::snprintf(name, sizeof name, "arena.%u.purge", unsigned(MALLCTL_ARENAS_ALL));
    mallctl(name, nullptr, nullptr, nullptr, 0);
}
