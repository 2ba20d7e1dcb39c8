// The object region and its jemalloc arena.
//
// The region is reserved inaccessible and made usable piece by piece as the
// arena asks for extents; memory is handed out upward from the base and never
// goes back as address space. jemalloc keeps every extent it was given (its
// `dalloc` is declined) and reuses it, splitting and merging extents freely,
// which any two adjacent pieces of one contiguous mapping allow. Pages of
// unused extents are given back to the system by the purge hooks.
#include "platform/region.h"

#include <cstdio>

#include <jemalloc/jemalloc.h>
#include <sys/mman.h>
#include <unistd.h>

char* object_region_base = nullptr;

// jemalloc's options. Retaining keeps every range the arena got from the
// region hook as a separate piece that is never joined with the one below:
// a sequence grown step by step then leaves each old block's range unused
// for the larger blocks after it, and append ran out at a sixth of the
// region. Without it freed ranges are joined (the hook declines to give
// them back, so they stay the arena's) and used again. One automatic arena
// instead of four for every processor: the interpreter allocates from one
// thread, and the arenas' table and metadata were a quarter of a megabyte of
// every run.
extern "C" {
const char* malloc_conf = "retain:false,narenas:1";
}

namespace {

// The first page is never handed out, so no block sits at offset 0 and the
// word before every block can be read.
constexpr std::uint64_t FIRST_EXTENT = 4096;

std::uint64_t region_top = FIRST_EXTENT;  // offset of the first byte not yet given to the arena
std::uint64_t region_size = 0;            // bytes reserved
std::uint64_t region_cap = OBJECT_REGION_SIZE;
unsigned arena_index = 0;
int arena_flags = 0;

void* extent_alloc(extent_hooks_t*, void* new_addr, std::size_t size, std::size_t alignment, bool* zero,
                   bool* commit, unsigned) {
    std::uint64_t start = (region_top + alignment - 1) & ~std::uint64_t(alignment - 1);
    char* p = object_region_base + start;
    if ((new_addr != nullptr && new_addr != p) || start + size > region_size) return nullptr;
    if (mprotect(p, size, PROT_READ | PROT_WRITE) != 0) return nullptr;
    region_top = start + size;
    *zero = true;  // never handed out before
    *commit = true;
    return p;
}

bool extent_purge(extent_hooks_t*, void* addr, std::size_t, std::size_t offset, std::size_t length, unsigned) {
    return madvise(static_cast<char*>(addr) + offset, length, MADV_DONTNEED) != 0;
}

// Any two pieces of the region may be split apart or joined again.
bool extent_split(extent_hooks_t*, void*, std::size_t, std::size_t, std::size_t, bool, unsigned) { return false; }
bool extent_merge(extent_hooks_t*, void*, std::size_t, void*, std::size_t, bool, unsigned) { return false; }

// No dalloc, destroy, commit or decommit: extents stay mapped and committed.
extent_hooks_t region_hooks = {
    .alloc = extent_alloc,
    .dalloc = nullptr,
    .destroy = nullptr,
    .commit = nullptr,
    .decommit = nullptr,
    .purge_lazy = extent_purge,
    .purge_forced = extent_purge,
    .split = extent_split,
    .merge = extent_merge,
};

void* heap_allocate(std::size_t n) {
    return mallocx(n ? n : 1, n >= LARGE_BLOCK ? arena_flags | MALLOCX_ALIGN(4096) : arena_flags);
}
void heap_free(void* p) { dallocx(p, arena_flags); }
std::size_t heap_size(void* p) { return sallocx(p, arena_flags); }
void* heap_resize(void* p, std::size_t n) { return rallocx(p, n ? n : 1, arena_flags); }
bool heap_expand(void* p, std::size_t n) { return xallocx(p, n, 0, arena_flags) >= n; }

}  // namespace

const ObjectHeap region_heap = {heap_allocate, heap_free, heap_size, heap_resize, heap_expand};

namespace {

// Each move splits the mapping around `to`; this many keep the process far
// below the host's limit on mappings (65530 by default).
int moves_left = 4096;

// Fresh zero pages over [p, p + n), as the arena handed them out.
bool map_zeros(void* p, std::size_t n) {
    return mmap(p, n, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) == p;
}

}  // namespace

PageMove move_pages(void* from, void* to, std::size_t n) {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (moves_left == 0 || n < LARGE_BLOCK ||
        ((reinterpret_cast<std::uintptr_t>(from) | reinterpret_cast<std::uintptr_t>(to) | n) & (page - 1)) != 0)
        return PageMove::Copy;
    // mremap unmaps the target range first and may fail after that, so a
    // failure leaves a hole at `to` and a success one at `from`; either is
    // mapped again at once.
    if (mremap(from, n, n, MREMAP_MAYMOVE | MREMAP_FIXED, to) != to)
        return map_zeros(to, n) ? PageMove::Copy : PageMove::Broken;
    --moves_left;
    return map_zeros(from, n) ? PageMove::Moved : PageMove::Broken;
}

std::uint64_t object_region_size() { return region_size; }

void limit_object_region(std::uint64_t bytes) { region_cap = bytes; }

void reset_object_region() {
    char name[48];
    std::snprintf(name, sizeof name, "arena.%u.reset", arena_index);
    mallctl(name, nullptr, nullptr, nullptr, 0);
}

bool init_object_region() {
    static bool ready = false;
    if (ready) return true;
    // An address-space limit (ulimit -v) refuses a large reservation even
    // though the pages are not used: each half is tried in turn, and of the
    // largest that fits half is taken, so that as much is left for the rest
    // of the process (the compiler's tables, the libraries).
    auto reserve = [](std::uint64_t bytes) {
        return mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    };
    void* base = MAP_FAILED;
    for (region_size = region_cap; region_size >= MIN_OBJECT_REGION_SIZE; region_size /= 2) {
        base = reserve(region_size);
        if (base == MAP_FAILED) continue;
        if (region_size < region_cap && region_size / 2 >= MIN_OBJECT_REGION_SIZE) {
            munmap(base, region_size);
            region_size /= 2;
            base = reserve(region_size);
        }
        break;
    }
    if (base == MAP_FAILED) {
        region_size = 0;
        return false;
    }
    object_region_base = static_cast<char*>(base);  // the arena's own metadata comes from the region too

    unsigned arena = 0;
    std::size_t arena_size = sizeof arena;
    extent_hooks_t* hooks = &region_hooks;
    if (mprotect(object_region_base, FIRST_EXTENT, PROT_READ) != 0 ||
        mallctl("arenas.create", &arena, &arena_size, &hooks, sizeof hooks) != 0) {
        munmap(base, region_size);
        object_region_base = nullptr;
        region_size = 0;
        return false;
    }
    arena_index = arena;
    arena_flags = MALLOCX_ARENA(arena) | MALLOCX_TCACHE_NONE;
    // Pages of freed extents go back to the host within a second rather than
    // jemalloc's default ten: a sequence grown by copying leaves its old
    // block behind at every step, and those pages would count on top. (At
    // once, with 0, every free of a large block would cost a purge and fresh
    // page faults when the range is used again.)
    static const char* const decays[] = {"dirty_decay_ms", "muzzy_decay_ms"};
    for (const char* decay : decays) {
        char name[48];
        std::snprintf(name, sizeof name, "arena.%u.%s", arena, decay);
        ssize_t milliseconds = 1000;
        mallctl(name, nullptr, nullptr, &milliseconds, sizeof milliseconds);
    }
    ready = true;
    return true;
}
