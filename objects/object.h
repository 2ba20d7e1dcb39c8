// The value word and the two kinds of heap block behind it.
//
// Every value is an `object`: one 32-bit word, classified by signed compare.
//   0x00000000..0x3FFFFFFF, 0xC0000000..0xFFFFFFFF  integers
//   0x80000000..0x9FFFFFFF  SEQUENCE_TAG | (offset >> 3): a SequenceBlock
//   0xA0000000..0xBFFFFFFE  (offset >> 3) + ATOM_TAG: an AtomBlock
//   0xBFFFFFFF              NO_VALUE
// Block "addresses" are byte offsets into the object region (platform/region.h),
// so shifting a reference word left by 3 gives the offset back in both cases:
// the sequence tag falls off the top and the atom tag wraps to zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/region.h"

using object = std::int32_t;

inline constexpr object INTEGER_MAX = 0x3FFFFFFF;
inline constexpr object INTEGER_MIN = -0x40000000;
inline constexpr object NO_VALUE = object(0xBFFFFFFFu);
inline constexpr std::uint32_t SEQUENCE_TAG = 0x80000000u;
inline constexpr std::uint32_t ATOM_TAG = 0xA0000000u;

inline bool is_integer(object x) { return x >= INTEGER_MIN; }
inline bool is_reference(object x) { return x < NO_VALUE; }
inline bool is_sequence(object x) { return x < -0x60000000; }
inline bool is_atom_block(object x) { return x >= -0x60000000 && x < NO_VALUE; }
// In the language every non-sequence is an atom.
inline bool is_atom(object x) { return x >= -0x60000000; }

// SequenceBlock: a 16-byte header of 32-bit fields, then the element slots
// and the NO_VALUE end marker. Element i (1-based) is the word at base + 4*i.
struct SequenceBlock {
    std::uint32_t base;     // region offset of the slot just before element 1
    std::int32_t length;    // element count
    std::int32_t ref_count;
    std::int32_t postfill;  // unused slots after the last element
};
static_assert(sizeof(SequenceBlock) == 16);

// AtomBlock: the double, then the reference count (12 bytes in all).
struct __attribute__((packed, aligned(4))) AtomBlock {
    double value;
    std::int32_t ref_count;
};
static_assert(sizeof(AtomBlock) == 12);
static_assert(offsetof(SequenceBlock, ref_count) == 8 && offsetof(AtomBlock, ref_count) == 8,
              "taking a reference must not need a tag test");

inline std::uint32_t region_offset(const void* p) {
    return std::uint32_t(static_cast<const char*>(p) - object_region_base);
}
inline char* block_address(object x) { return object_region_base + std::uint32_t(std::uint32_t(x) << 3); }
inline SequenceBlock* sequence_block(object x) { return reinterpret_cast<SequenceBlock*>(block_address(x)); }
inline AtomBlock* atom_block(object x) { return reinterpret_cast<AtomBlock*>(block_address(x)); }
inline object make_sequence(const SequenceBlock* s) { return object(SEQUENCE_TAG | (region_offset(s) >> 3)); }
inline object make_atom(const AtomBlock* a) { return object((region_offset(a) >> 3) + ATOM_TAG); }

// Element slots viewed so that elements(s)[i] is element i, 1 <= i <= length.
inline object* elements(const SequenceBlock* s) { return reinterpret_cast<object*>(object_region_base + s->base); }
inline double atom_value(object x) { return atom_block(x)->value; }

// The reference count sits 8 bytes into both kinds of block.
inline std::int32_t& reference_count(object x) { return *reinterpret_cast<std::int32_t*>(block_address(x) + 8); }
// Integers are the common case on the executor's hottest paths, so the
// reference branches are marked unlikely to keep integers on the straight line.
inline void add_reference(object x) {
    if (is_reference(x)) [[unlikely]]
        ++reference_count(x);
}
// Frees the block of a reference whose count reached 0 and, for a sequence,
// releases its elements; nesting depth costs no machine stack.
void destroy_object(object x);
inline void release_object(object x) {
    if (is_reference(x)) [[unlikely]]
        if (--reference_count(x) == 0) destroy_object(x);
}

// Makers; each result has reference count 1. new_sequence leaves slots 1..n
// for the caller to fill, and more than 1073741800 elements (or a negative
// count) fail with the out-of-memory message.
SequenceBlock* new_sequence(std::int32_t n);
// The bytes, read unsigned, as a sequence of integers 0..255.
object new_string(const char* bytes);
// Always an AtomBlock, even for an integral value.
object new_double(double d);
// The integer when x is an AtomBlock holding an integral double in
// INTEGER_MIN..INTEGER_MAX, else x. The block's reference count is not
// touched: a caller that keeps the integer releases x itself.
object normalize_atom(object x);
// A copy of s without spare room, each element given one more reference;
// drops one reference of s (copy on write).
SequenceBlock* copy_sequence(SequenceBlock* s);
// Gives the block back without looking at its elements.
void free_object_block(object x);

// An integer from a non-sequence: itself, or the double truncated toward
// zero into 64 bits with the low 32 kept. A sequence fails with
// "%s: an integer was expected, not a sequence", `operation` filling %s.
std::int32_t get_machine_integer(const char* operation, object x);
// The same truncation keeping all 64 bits, for host addresses.
std::int64_t get_machine_address(const char* operation, object x);
