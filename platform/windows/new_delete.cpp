// operator new and delete of the C++ run time on Windows.
//
// msvcrt's malloc takes the process heap's lock and walks its free lists on
// every call, which makes each short-lived string or vector of the run time
// (a sprintf's text, a format copied out of a sequence) cost several times
// what it does on Linux, where jemalloc serves them from a cache. Here
// blocks of up to SMALL_LIMIT bytes come in 16-byte classes, and a freed one
// waits in its class's free list for the next request of that class; larger
// blocks go to malloc and free. Every block is a malloc block with a 16-byte
// header naming its class (0 for a large one), so one that bypassed the
// lists can still be given to free; a freed block waits with its header
// kept, the list's link in the bytes after it.
//
// The lists are taken with a try-lock that never waits: a thread that finds
// them busy (the console's control handler, a call-back from a thread of a
// C library, or the last words of a run whose thread was stopped holding
// them) uses malloc and free directly.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t HEADER = 16;  // keeps the 16-byte alignment malloc gives
constexpr std::size_t CLASS_STEP = 16;
constexpr std::size_t SMALL_LIMIT = 256;
constexpr std::size_t CLASSES = SMALL_LIMIT / CLASS_STEP + 1;  // [0] is the large blocks'

struct FreeBlock {
    FreeBlock* next;
};

FreeBlock* FreeLists[CLASSES] = {};
std::atomic_flag ListsBusy;

// The block's header: its class.
std::size_t& ClassOf(void* base) { return *static_cast<std::size_t*>(base); }

bool TakeLists() { return !ListsBusy.test_and_set(std::memory_order_acquire); }
void LeaveLists() { ListsBusy.clear(std::memory_order_release); }

void* Allocate(std::size_t n) {
    const std::size_t c = n <= SMALL_LIMIT ? (n + CLASS_STEP - 1) / CLASS_STEP + (n == 0) : 0;
    if (c != 0 && TakeLists()) {
        FreeBlock* block = FreeLists[c];
        if (block) FreeLists[c] = block->next;
        LeaveLists();
        if (block) return block;
    }
    void* base = std::malloc(HEADER + (c != 0 ? c * CLASS_STEP : n));
    if (!base) return nullptr;
    ClassOf(base) = c;
    return static_cast<char*>(base) + HEADER;
}

void Release(void* p) {
    if (!p) return;
    void* base = static_cast<char*>(p) - HEADER;
    const std::size_t c = ClassOf(base);
    if (c != 0 && TakeLists()) {
        auto* block = static_cast<FreeBlock*>(p);
        block->next = FreeLists[c];
        FreeLists[c] = block;
        LeaveLists();
        return;
    }
    std::free(base);
}

}  // namespace

// The other forms of new and delete (arrays, no-throw) of the C++ run time
// come here; the aligned ones keep their own allocation.
void* operator new(std::size_t n) {
    for (;;) {
        if (void* p = Allocate(n)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
