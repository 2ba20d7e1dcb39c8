// The object region on Windows and the heap inside it.
//
// The region is reserved whole with VirtualAlloc and committed piece by
// piece as the heap grows upward from its base; address space is never given
// back. Every block has a 16-byte header holding its usable size and its
// class. Blocks below LARGE_BLOCK come in size classes (16-byte steps up to
// 1 KiB, then eight steps a doubling), each with a free list of its own;
// freed blocks wait there for a block of the same class. A large block is a
// run of pages of its own, its header on the page before it. Freed, its run
// is kept with its pages committed while the kept runs come to at most
// KEPT_BYTES; past that the oldest kept run is decommitted and joins its free
// neighbours. A later large block takes the smallest kept run it fits in,
// else the first free run. A large block grows in place into the top of the
// heap or a kept or free run right after it.
#include "platform/region.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

char* object_region_base = nullptr;

namespace {

constexpr std::uint64_t PAGE = 4096;
constexpr std::uint64_t HEADER = 16;
// The first page is never handed out, so no block sits at offset 0.
constexpr std::uint64_t FIRST_BLOCK = PAGE;
// The heap commits at least this much at a time for small blocks.
constexpr std::uint64_t COMMIT_STEP = std::uint64_t(1) << 20;
constexpr std::uint32_t LARGE_CLASS = 0xFFFFFFFFu;

struct Header {
    std::uint64_t usable;  // bytes after the header
    std::uint32_t size_class;
    std::uint32_t unused;
};
static_assert(sizeof(Header) == HEADER);

struct FreeBlock {
    FreeBlock* next;
};

std::uint64_t region_size = 0;           // bytes reserved
std::uint64_t region_cap = OBJECT_REGION_SIZE;
std::uint64_t region_top = FIRST_BLOCK;  // offset of the first byte never handed out
std::uint64_t committed_top = 0;         // offset of the first byte not committed
std::vector<std::uint64_t> class_bytes;  // whole size of each class, header included
std::vector<FreeBlock*> free_lists;
std::map<std::uint64_t, std::uint64_t> free_runs;  // offset -> bytes of each free page run

// Freed large runs whose pages stay committed, oldest first. A large block
// made again and again (a sequence rebuilt every round) takes pages already
// there instead of fresh ones, each a page fault and a page of zeros, as
// jemalloc keeps freed pages for a while on Linux.
struct Run {
    std::uint64_t offset;
    std::uint64_t bytes;
};
constexpr std::uint64_t KEPT_BYTES = std::uint64_t(16) << 20;
std::vector<Run> kept_runs;
std::uint64_t kept_bytes = 0;

Header* header_of(void* p) { return reinterpret_cast<Header*>(static_cast<char*>(p) - HEADER); }

std::uint64_t round_up(std::uint64_t n, std::uint64_t to) { return (n + to - 1) & ~(to - 1); }

bool commit(std::uint64_t offset, std::uint64_t bytes) {
    return VirtualAlloc(object_region_base + offset, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// Moves the top up to `end`, committing what lies below it.
bool raise_top(std::uint64_t end) {
    if (end > region_size) return false;
    if (end > committed_top) {
        std::uint64_t to = round_up(end, COMMIT_STEP);
        if (to > region_size) to = region_size;
        if (!commit(committed_top, to - committed_top)) return false;
        committed_top = to;
    }
    region_top = end;
    return true;
}

void make_classes() {
    for (std::uint64_t n = 32; n <= 1024 + HEADER; n += 16) class_bytes.push_back(n);
    for (std::uint64_t base = 1024; base < LARGE_BLOCK; base *= 2)
        for (std::uint64_t step = 1; step <= 8; ++step) class_bytes.push_back(base + base * step / 8 + HEADER);
    free_lists.assign(class_bytes.size(), nullptr);
}

// The smallest class that holds `n` bytes after its header.
std::uint32_t class_for(std::uint64_t n) {
    if (n <= 1024) return std::uint32_t(n <= 16 ? 0 : (n - 1) / 16);
    std::size_t low = 0, high = class_bytes.size() - 1;
    while (low < high) {
        std::size_t middle = (low + high) / 2;
        if (class_bytes[middle] - HEADER >= n) high = middle;
        else low = middle + 1;
    }
    return std::uint32_t(low);
}

void* small_allocate(std::uint64_t n) {
    std::uint32_t c = class_for(n);
    if (FreeBlock* block = free_lists[c]) {
        free_lists[c] = block->next;
        return block;
    }
    std::uint64_t start = region_top;
    if (!raise_top(start + class_bytes[c])) return nullptr;
    auto* header = reinterpret_cast<Header*>(object_region_base + start);
    *header = Header{class_bytes[c] - HEADER, c, 0};
    return object_region_base + start + HEADER;
}

// Takes `bytes` from the front of kept run i; the rest stays kept.
std::uint64_t take_kept(std::size_t i, std::uint64_t bytes) {
    Run& run = kept_runs[i];
    const std::uint64_t offset = run.offset;
    run.offset += bytes;
    run.bytes -= bytes;
    kept_bytes -= bytes;
    if (run.bytes == 0) kept_runs.erase(kept_runs.begin() + std::ptrdiff_t(i));
    return offset;
}

// A run of `bytes` pages: the smallest kept run it fits in, else the first
// free run, else new pages at the top.
std::uint64_t take_run(std::uint64_t bytes) {
    std::size_t best = kept_runs.size();
    for (std::size_t i = 0; i < kept_runs.size(); ++i)
        if (kept_runs[i].bytes >= bytes && (best == kept_runs.size() || kept_runs[i].bytes < kept_runs[best].bytes))
            best = i;
    if (best < kept_runs.size()) return take_kept(best, bytes);
    for (auto run = free_runs.begin(); run != free_runs.end(); ++run) {
        if (run->second < bytes) continue;
        std::uint64_t offset = run->first, left = run->second - bytes;
        free_runs.erase(run);
        if (left) free_runs.emplace(offset + bytes, left);
        return commit(offset, bytes) ? offset : 0;
    }
    std::uint64_t offset = round_up(region_top, PAGE);
    return raise_top(offset + bytes) ? offset : 0;
}

void* large_allocate(std::uint64_t n) {
    std::uint64_t bytes = PAGE + round_up(n, PAGE);
    std::uint64_t offset = take_run(bytes);
    if (offset == 0) return nullptr;
    char* block = object_region_base + offset + PAGE;
    *header_of(block) = Header{bytes - PAGE, LARGE_CLASS, 0};
    return block;
}

void give_back_run(std::uint64_t offset, std::uint64_t bytes) {
    VirtualFree(object_region_base + offset, bytes, MEM_DECOMMIT);
    auto next = free_runs.lower_bound(offset);
    if (next != free_runs.end() && next->first == offset + bytes) {
        bytes += next->second;
        next = free_runs.erase(next);
    }
    if (next != free_runs.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == offset) {
            before->second += bytes;
            return;
        }
    }
    free_runs.emplace(offset, bytes);
}

// A freed large run joins the kept ones; the oldest go back past KEPT_BYTES.
void keep_run(std::uint64_t offset, std::uint64_t bytes) {
    if (bytes > KEPT_BYTES) return give_back_run(offset, bytes);
    kept_runs.push_back(Run{offset, bytes});
    kept_bytes += bytes;
    while (kept_bytes > KEPT_BYTES) {
        const Run oldest = kept_runs.front();
        kept_runs.erase(kept_runs.begin());
        kept_bytes -= oldest.bytes;
        give_back_run(oldest.offset, oldest.bytes);
    }
}

std::uint64_t offset_of(const void* p) { return std::uint64_t(static_cast<const char*>(p) - object_region_base); }

void* heap_allocate(std::size_t n) { return n >= LARGE_BLOCK ? large_allocate(n) : small_allocate(n); }

void heap_free(void* p) {
    if (p == nullptr) return;
    Header* header = header_of(p);
    if (header->size_class == LARGE_CLASS) {
        keep_run(offset_of(p) - PAGE, header->usable + PAGE);
        return;
    }
    auto* block = static_cast<FreeBlock*>(p);
    block->next = free_lists[header->size_class];
    free_lists[header->size_class] = block;
}

std::size_t heap_size(void* p) { return std::size_t(header_of(p)->usable); }

// A large block grows where it stands into the pages after it: the top of
// the heap, or a kept or free run that starts at its end and is long enough.
bool heap_expand(void* p, std::size_t n) {
    Header* header = header_of(p);
    if (n <= header->usable) return true;
    if (header->size_class != LARGE_CLASS) return false;
    const std::uint64_t end = offset_of(p) + header->usable, usable = round_up(n, PAGE);
    const std::uint64_t more = usable - header->usable;
    if (end == region_top) {
        if (!raise_top(offset_of(p) + usable)) return false;
    } else if (auto kept = std::find_if(kept_runs.begin(), kept_runs.end(), [&](const Run& r) { return r.offset == end; });
               kept != kept_runs.end() && kept->bytes >= more) {
        take_kept(std::size_t(kept - kept_runs.begin()), more);
    } else {
        auto run = free_runs.find(end);
        if (run == free_runs.end() || run->second < more || !commit(end, more)) return false;
        const std::uint64_t left = run->second - more;
        free_runs.erase(run);
        if (left) free_runs.emplace(end + more, left);
    }
    header->usable = usable;
    return true;
}

void* heap_resize(void* p, std::size_t n) {
    if (heap_expand(p, n)) return p;
    void* q = heap_allocate(n);
    if (q == nullptr) return nullptr;
    std::memcpy(q, p, header_of(p)->usable);
    heap_free(p);
    return q;
}

}  // namespace

const ObjectHeap region_heap = {heap_allocate, heap_free, heap_size, heap_resize, heap_expand};

// Windows cannot move pages from one address to another, so a large block
// is copied a piece at a time and each piece copied is decommitted and
// committed afresh: it reads as zeros and takes no memory until touched, so
// the run never holds the block twice.
PageMove move_pages(void* from, void* to, std::size_t n) {
    constexpr std::size_t PIECE = std::size_t(1) << 20;
    if (n < LARGE_BLOCK || ((reinterpret_cast<std::uintptr_t>(from) | reinterpret_cast<std::uintptr_t>(to) | n) &
                            (PAGE - 1)) != 0)
        return PageMove::Copy;
    char* source = static_cast<char*>(from);
    char* target = static_cast<char*>(to);
    for (std::size_t done = 0; done < n; done += PIECE) {
        const std::size_t piece = n - done < PIECE ? n - done : PIECE;
        std::memcpy(target + done, source + done, piece);
        if (!VirtualFree(source + done, piece, MEM_DECOMMIT) ||
            VirtualAlloc(source + done, piece, MEM_COMMIT, PAGE_READWRITE) == nullptr)
            return PageMove::Broken;
    }
    return PageMove::Moved;
}

std::uint64_t object_region_size() { return region_size; }

void limit_object_region(std::uint64_t bytes) { region_cap = bytes; }

void reset_object_region() {
    // Everything above the first page goes back to reserved address space.
    VirtualFree(object_region_base + PAGE, committed_top - PAGE, MEM_DECOMMIT);
    committed_top = PAGE;
    region_top = FIRST_BLOCK;
    std::fill(free_lists.begin(), free_lists.end(), nullptr);
    free_runs.clear();
    kept_runs.clear();
    kept_bytes = 0;
}

bool init_object_region() {
    static bool ready = false;
    if (ready) return true;
    const std::uint64_t size = region_cap < OBJECT_REGION_SIZE ? region_cap : OBJECT_REGION_SIZE;
    void* base = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (base == nullptr) return false;
    object_region_base = static_cast<char*>(base);
    region_size = size;
    if (!commit(0, PAGE)) {
        VirtualFree(base, 0, MEM_RELEASE);
        object_region_base = nullptr;
        region_size = 0;
        return false;
    }
    committed_top = PAGE;
    make_classes();
    ready = true;
    return true;
}
