// The block allocator: 14 size classes with LIFO free lists over the object
// region's heap, and a separate list of 12-byte AtomBlocks.
#pragma once

#include <cstddef>

#include "platform/region.h"

void* allocate_block(std::size_t n);
void free_block(void* p);
void* reallocate_block(void* p, std::size_t n);

// A 12-byte block for an AtomBlock: the head of the AtomBlock list, or a
// fresh block when the list is empty.
void* allocate_atom_block();
// Puts a released AtomBlock on the AtomBlock list, or frees it to the heap
// when the caches are over their limit.
void free_atom_block(void* p);

// +2 for each block on a class list, +1 for each block on the AtomBlock list.
extern int cached_count;
// Frees the head of the AtomBlock list and of each class list to the heap.
void trim_caches();
// Frees every cached block to the heap.
void release_caches();
// Sets up the region and empty lists; called at start-up before any object
// is made (tests call it too). Later calls do nothing.
void init_allocator();

// Discards every block and empties the lists, as before the first object
// was made (the run-time fuzzer, between one program and the next).
void reset_allocator();

// Ends the run with "Your program has run out of memory." in the chosen language.
[[noreturn]] void fail_out_of_memory();

// The heap the allocator draws from: the region's heap. Tests put a heap
// that hands out misaligned blocks in its place.
extern const ObjectHeap* block_heap;
