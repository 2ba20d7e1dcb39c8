// The object region: one reserved 4 GiB range of address space whose byte
// offsets are what reference words encode, and the heap that hands out
// blocks only from inside it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t OBJECT_REGION_SIZE = std::uint64_t(1) << 32;

// Base of the object region; a block's offset from here is its "address".
extern char* object_region_base;

// Reserves the region and creates its heap; later calls do nothing. Where
// the host limits the address space so that 4 GiB cannot be had, the region
// is half the largest power of two it grants (at least
// MIN_OBJECT_REGION_SIZE), the rest being left to the process. False when
// not even that or the heap could be had.
bool init_object_region();
inline constexpr std::uint64_t MIN_OBJECT_REGION_SIZE = std::uint64_t(1) << 24;
// The bytes reserved for the region (0 before init_object_region).
std::uint64_t object_region_size();
// Caps the region below 4 GiB; called before init_object_region (the
// run-time fuzzer keeps its programs' memory small this way).
void limit_object_region(std::uint64_t bytes);
// Discards every block of the heap at once, the region staying reserved
// (the run-time fuzzer, between one program and the next).
void reset_object_region();

// A heap as the block allocator uses it: four calls on raw blocks.
struct ObjectHeap {
    void* (*allocate)(std::size_t n);         // nullptr when exhausted
    void (*free)(void* p);
    std::size_t (*size)(void* p);             // usable bytes of a block
    void* (*resize)(void* p, std::size_t n);  // may move; nullptr leaves p as it was
    // Grows p to at least n bytes where it stands; false leaves it as it
    // was. Null for a heap that cannot.
    bool (*expand)(void* p, std::size_t n) = nullptr;
};

// A jemalloc arena whose extents come only from the object region. Blocks
// of LARGE_BLOCK bytes or more start on a page.
extern const ObjectHeap region_heap;
inline constexpr std::size_t LARGE_BLOCK = std::size_t(1) << 20;

// Moving the pages of one region_heap block into another instead of copying.
enum class PageMove {
    Moved,   // `to` holds what `from` held; `from` reads as zeros
    Copy,    // nothing moved: copy the bytes instead
    Broken,  // the host could not map the region whole again: out of memory
};
// Moves the n bytes at `from` to `to`, both blocks of region_heap that the
// caller owns, at least n bytes long. Only page-aligned blocks of whole
// pages move, and only a bounded number of times per run, since each move
// leaves one more mapping behind.
PageMove move_pages(void* from, void* to, std::size_t n);
