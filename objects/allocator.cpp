// The block allocator.
//
// Blocks of up to 1024 bytes are recycled through 14 size classes, each a
// LIFO list linked through the first word of its free blocks; released
// AtomBlocks have a list of their own. Links are 32-bit region offsets, so a
// free 8-byte block holds one even when it starts 4 bytes into its heap block.
//
// Padding mode copes with a heap that hands out addresses 4 modulo 8: from the
// first such address on, every request is 4 bytes larger, a 4-mod-8 block gets
// the marker -13 in its first word and is handed out 4 bytes in, and a block
// whose preceding word holds -13 is never handed out unshifted (it would be
// taken for a shifted one when freed).
#include "objects/allocator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "objects/failure.h"
#include "objects/object.h"
#include "platform/cp866.h"

int cached_count = 0;
const ObjectHeap* block_heap = &region_heap;

namespace {

constexpr int CLASS_COUNT = 14;
constexpr std::size_t LARGEST_CLASS = 1024;
constexpr int CACHE_LIMIT = 2000;
constexpr std::int32_t SHIFT_MARKER = -13;
constexpr std::uint32_t END_OF_LIST = 0xFFFFFFFFu;

// 8, then each power of two from 16 to 1024 followed by one and a half times it.
constexpr std::array<std::uint32_t, CLASS_COUNT> class_size = [] {
    std::array<std::uint32_t, CLASS_COUNT> sizes{8};
    int c = 1;
    for (std::uint32_t p = 16; p <= LARGEST_CLASS; p *= 2) {
        sizes[c++] = p;
        if (p < LARGEST_CLASS) sizes[c++] = p + p / 2;
    }
    return sizes;
}();
static_assert(class_size[CLASS_COUNT - 1] == LARGEST_CLASS);

// Entry k: the smallest class whose size is at least 8k.
constexpr std::array<std::uint8_t, LARGEST_CLASS / 8 + 1> class_for_units = [] {
    std::array<std::uint8_t, LARGEST_CLASS / 8 + 1> table{};
    std::uint8_t c = 0;
    for (std::uint32_t k = 0; k < table.size(); ++k) {
        while (class_size[c] < 8 * k) ++c;
        table[k] = c;
    }
    return table;
}();

constinit std::array<std::uint32_t, CLASS_COUNT> class_list = [] {
    std::array<std::uint32_t, CLASS_COUNT> lists{};
    lists.fill(END_OF_LIST);
    return lists;
}();
constinit std::uint32_t atom_list = END_OF_LIST;
bool padding_mode = false;

const MessagePair OUT_OF_MEMORY = {
    "Your program has run out of memory.\nOne moment please...",
    "Ваша программа исчерпала доступную память.\nСекундочку, останавливаем..."_cp866,
};
const MessagePair NO_REGION = {
    "There is not enough memory to start: the object region could not be reserved.",
    "Недостаточно памяти для запуска: не удалось зарезервировать область объектов."_cp866,
};
const MessagePair NOT_ALIGNED = {"malloc block NOT 4-byte aligned!\n", "malloc block NOT 4-byte aligned!\n"};

std::int32_t word_at(const char* p) {
    std::int32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

void push(std::uint32_t& list, void* p) {
    std::memcpy(p, &list, sizeof list);
    list = region_offset(p);
}

char* pop(std::uint32_t& list) {
    char* p = object_region_base + list;
    std::memcpy(&list, p, sizeof list);
    return p;
}

// The heap block behind p: 4 bytes lower when p was handed out shifted.
char* heap_block_of(void* p) {
    char* b = static_cast<char*>(p);
    return padding_mode && word_at(b - 4) == SHIFT_MARKER ? b - 4 : b;
}

void free_to_heap(void* p) { block_heap->free(heap_block_of(p)); }

char* heap_allocate(std::size_t size) {
    void* h = block_heap->allocate(size);
    if (h == nullptr) {
        release_caches();
        h = block_heap->allocate(size);
        if (h == nullptr) fail_out_of_memory();
    }
    return static_cast<char*>(h);
}

// Memory given back when operator new first fails, so that the report of
// the failure has room to be written.
constexpr std::size_t NEW_RESERVE_BYTES = std::size_t(1) << 20;
void* NewReserve = nullptr;

// Operator new's failure (the compiler's tables, the run time's own
// containers, the C-call paths) is the program's running out of memory too.
// A failure while that is being reported ends the process with the message.
void out_of_new_memory() {
    if (!NewReserve) {
        std::fputs(OUT_OF_MEMORY.chosen(), stderr);
        std::fputc('\n', stderr);
        EndProcess(1);
    }
    std::free(NewReserve);
    NewReserve = nullptr;
    fail_out_of_memory();
}

}  // namespace

void fail_out_of_memory() { ReportFailure(OUT_OF_MEMORY); }

// The lists start out empty and the class tables are built at compile time,
// so only the region and operator new's failure are left to set up.
void init_allocator() {
    if (!init_object_region()) ReportFailure(NO_REGION);
    if (!NewReserve) NewReserve = std::malloc(NEW_RESERVE_BYTES);
    std::set_new_handler(out_of_new_memory);
}

void reset_allocator() {
    reset_object_region();
    class_list.fill(END_OF_LIST);
    atom_list = END_OF_LIST;
    cached_count = 0;
    padding_mode = false;
}

void* allocate_block(std::size_t n) {
    std::size_t size = padding_mode ? n + 4 : n;
    if (size <= LARGEST_CLASS) {
        int c = class_for_units[(size + 7) / 8];
        if (class_list[c] != END_OF_LIST) {
            cached_count -= 2;
            return pop(class_list[c]);
        }
        size = class_size[c];
    }
    if (cached_count > CACHE_LIMIT) trim_caches();
    for (;;) {
        char* h = heap_allocate(size);
        switch (reinterpret_cast<std::uintptr_t>(h) & 7) {
        case 0:
            // Left allocated for good: freed, it would be taken for a shifted block.
            if (padding_mode && word_at(h - 4) == SHIFT_MARKER) continue;
            return h;
        case 4:
            if (padding_mode) {
                std::memcpy(h, &SHIFT_MARKER, sizeof SHIFT_MARKER);
                return h + 4;
            }
            block_heap->free(h);
            padding_mode = true;
            size += 4;
            continue;
        default:
            ReportFailure(NOT_ALIGNED);
        }
    }
}

void free_block(void* p) {
    char* h = heap_block_of(p);
    std::size_t size = block_heap->size(h);
    if (size > LARGEST_CLASS || size < class_size[0] || cached_count > CACHE_LIMIT) {
        block_heap->free(h);
        return;
    }
    int c = class_for_units[size / 8];
    if (size < class_size[c]) --c;
    push(class_list[c], p);
    cached_count += 2;
}

void* reallocate_block(void* p, std::size_t n) {
    char* h = heap_block_of(p);
    std::size_t shift = static_cast<char*>(p) - h;
    std::size_t request = n + 8;
    std::size_t size = block_heap->size(h);
    char* source = static_cast<char*>(p);
    if (request <= size) {
        char* moved = static_cast<char*>(block_heap->resize(h, request));
        if (moved == h) return p;
        if (moved != nullptr) {
            if (((moved - h) & 7) == 0) return moved + shift;
            // Moved to the other residue: the shift no longer fits, so copy.
            source = moved + shift;
            size = block_heap->size(moved);
        }
    }
    // A large block grows where it stands when the room after it is free
    // (the block last made, say): the old block and a new one are then not
    // both held while the elements move.
    if (request > size && size >= LARGE_BLOCK && block_heap->expand && block_heap->expand(h, request + shift))
        return p;
    void* q = allocate_block(request);
    std::size_t bytes = std::min(size - shift, request);
    if (source == h && block_heap == &region_heap) {
        // A large block grows by moving its pages to the new block rather
        // than copying them; its old pages come back as zeros.
        switch (move_pages(h, q, bytes)) {
        case PageMove::Moved:
            free_block(source);
            return q;
        case PageMove::Broken:
            fail_out_of_memory();
        case PageMove::Copy:
            break;
        }
    }
    std::memcpy(q, source, bytes);
    free_block(source);
    return q;
}

void* allocate_atom_block() {
    if (atom_list == END_OF_LIST) return allocate_block(sizeof(AtomBlock));
    cached_count -= 1;
    return pop(atom_list);
}

void free_atom_block(void* p) {
    if (cached_count > CACHE_LIMIT) {
        free_to_heap(p);
        return;
    }
    push(atom_list, p);
    cached_count += 1;
}

void trim_caches() {
    if (atom_list != END_OF_LIST) {
        free_to_heap(pop(atom_list));
        cached_count -= 1;
    }
    for (std::uint32_t& list : class_list) {
        if (list == END_OF_LIST) continue;
        free_to_heap(pop(list));
        cached_count -= 2;
    }
}

void release_caches() {
    while (atom_list != END_OF_LIST) free_to_heap(pop(atom_list));
    for (std::uint32_t& list : class_list)
        while (list != END_OF_LIST) free_to_heap(pop(list));
    cached_count = 0;
}
