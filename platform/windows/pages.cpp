// Page protection and the return of freed heap pages (Windows).
#include "platform/pages.h"

#include <windows.h>

#include <cstdint>

void MakeExecutable(const void* address) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    std::uintptr_t page = info.dwPageSize;
    std::uintptr_t start = std::uintptr_t(address) & ~(page - 1);
    DWORD old;
    VirtualProtect(reinterpret_cast<void*>(start), page * 2, PAGE_EXECUTE_READWRITE, &old);
}

// The object heap decommits the pages of a large block as it frees it, and
// keeps small blocks for reuse: nothing is left to give back.
void ReturnFreedPages() {}
