// Operations that read and build sequences.
//
// Ownership: operand objects are borrowed; the operations take whatever
// references they keep. Operations with a `target` store their result in
// that slot (a variable's value word or an element slot) and release the
// slot's old value last. An operation may reuse the operand's block in place
// only when the target already holds that operand and its reference count is
// 1; that is how s = append(s, x) grows s without copying it.
//
// Failures end the run through ReportFailure and do not return; no operand is
// changed before the checks pass, except that a shared sequence may already
// have been replaced by its copy (copy on write).
#pragma once

#include <cstdint>

#include "objects/object.h"

// Stores an owned object in a slot and releases the old value.
inline void store_object(object* slot, object value) {
    object old = *slot;
    *slot = value;
    release_object(old);
}

// ---- growing -------------------------------------------------------------

// {s..., x}; s must be a sequence.
void append(object* target, object s, object x);
// {x, s...}; s must be a sequence.
void prepend(object* target, object s, object x);
// a & b: two sequences join, two atoms make {a, b}, and a sequence and an
// atom go to append or prepend.
void concatenate(object* target, object a, object b);
// a & b & c ... in one allocation. operands[k] points at the value word of
// an operand; they are stored last first (operands[0] is the last operand),
// as CONCAT_N holds them.
void concatenate_many(object* target, object* const* operands, int n);
// The sequence of `count` copies of x; the result is owned by the caller.
object repeat(object x, object count);

// ---- reading -------------------------------------------------------------

// The element count of a sequence; an atom fails.
[[noreturn]] void length_of_atom();
inline object length(object s) {
    if (!is_sequence(s)) length_of_atom();
    return sequence_block(s)->length;
}

enum class SubscriptUse { Reading, Assigning };
// The position 1..length of any index: an integer, or an atom truncated
// toward zero; an index out of range or a sequence fails with the message of
// `use`. The out-of-line path of checked_position.
std::int32_t subscript_position(SubscriptUse use, const SequenceBlock* s, object index);

// True when index is an integer 1..length of s. One unsigned test covers
// both bounds and the kind: a reference word less 1, read unsigned, is at
// least 0x7FFFFFFF, past any length (new_sequence makes none of 2^30).
inline bool index_in_range(const SequenceBlock* s, object index) {
    return std::uint32_t(index) - 1u < std::uint32_t(s->length);
}

// The same with the in-range integer tested inline.
inline std::int32_t checked_position(SubscriptUse use, const SequenceBlock* s, object index) {
    if (index_in_range(s, index)) return index;
    return subscript_position(use, s, index);
}

// Element `index` of the sequence s, borrowed (no reference taken).
inline object subscript(object s, object index) {
    const SequenceBlock* b = sequence_block(s);
    return elements(b)[checked_position(SubscriptUse::Reading, b, index)];
}

// target = s[index], taking a reference to the element.
inline void read_subscript(object* target, object s, object index) {
    object element = subscript(s, index);
    add_reference(element);
    store_object(target, element);
}

// assign_subscript once the value's reference is taken: copies a shared
// sequence, checks the index and stores.
void assign_subscript_checked(object* variable, object index, object value);

// variable[index] = value. The variable holds a sequence (ASSIGN_SUBS_CHECK
// checks it); a shared one is copied first. s[i] = s and s[i] = s[i] are safe.
// A sole holder with an integer index in range is stored into here.
inline void assign_subscript(object* variable, object index, object value) {
    add_reference(value);  // first, so that s[i] = s finds the block shared and copies
    SequenceBlock* s = sequence_block(*variable);
    if (s->ref_count == 1 && index_in_range(s, index)) {
        object* slot = elements(s) + index;
        object old = *slot;
        // An atom over an AtomBlock that only this slot holds is written into
        // that block, and the reference just taken is given back: no block
        // changes hands, so x[i] op= e, whose operation leaves its result in a
        // temporary's own block, allocates and frees nothing. The value has
        // a holder besides, so its count stays above 0.
        if (is_reference(old)) [[unlikely]] {
            if (is_atom_block(old) && reference_count(old) == 1 && is_atom_block(value)) {
                atom_block(old)->value = atom_value(value);
                --reference_count(value);
                return;
            }
            *slot = value;
            release_object(old);
            return;
        }
        *slot = value;
        return;
    }
    assign_subscript_checked(variable, index, value);
}

// ---- slices --------------------------------------------------------------

struct SliceBounds {
    std::int32_t lo, hi;  // 1 <= lo <= length + 1, lo - 1 <= hi <= length
};
// Converts lo and hi (integers, or atoms truncated toward zero) and checks
// them against s.
SliceBounds check_slice(object s, object lo, object hi);
// target = s[lo..hi].
void read_slice(object* target, object s, object lo, object hi);
// variable[lo..hi] = x: an atom goes into every element of the slice, a
// sequence must have the slice's length.
void assign_slice(object* variable, object lo, object hi, object x);

// ---- searching -----------------------------------------------------------

// The first index of s holding x (compared with `compare`), or 0.
object find(object x, object s);
// The first index of s at which the non-empty sequence p starts, or 0.
object match(object p, object s);
