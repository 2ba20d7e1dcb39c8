// The block allocator: 14 size classes with LIFO free lists over the object
// region's heap, and a separate list of 12-byte AtomBlocks.
#pragma once

#include <cstddef>

void* allocate_block(std::size_t n);
void free_block(void* p);
void* reallocate_block(void* p, std::size_t n);

// +2 for each block on a class list, +1 for each block on the AtomBlock list.
extern int cached_count;
// Frees the head of the AtomBlock list and of each class list to the heap.
void trim_caches();
// Frees every cached block to the heap.
void release_caches();
// Sets up the region, the class tables and empty lists; called once at start-up.
void init_allocator();
