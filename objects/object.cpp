// Making, copying and releasing objects, and their machine integer values.
#include "objects/object.h"

#include <cmath>
#include <cstring>

#include "objects/allocator.h"
#include "objects/failure.h"
#include "platform/cp866.h"

namespace {

constexpr std::uint32_t MAX_SEQUENCE_LENGTH = 0x3FFFFFE8;  // 1073741800
static_assert(MAX_SEQUENCE_LENGTH < 0x7FFFFFFFu, "index_in_range (objects/sequence_ops.h) tells reference words by the length");

const MessagePair INTEGER_EXPECTED = {
    "%s: an integer was expected, not a sequence",
    "%s: ожидается целое число, а не ряд"_cp866,
};

// Truncation toward zero into 64 bits, as the machine's conversion does it:
// NaN and doubles beyond the 64-bit range give 0x8000000000000000.
std::int64_t truncate_to_int64(double d) {
    constexpr double LIMIT = 9223372036854775808.0;  // 2^63
    return d >= -LIMIT && d < LIMIT ? std::int64_t(d) : INT64_MIN;
}

std::int64_t machine_value(const char* operation, object x) {
    if (is_integer(x)) return x;
    if (is_sequence(x)) ReportFailure(INTEGER_EXPECTED, operation);
    return truncate_to_int64(atom_value(x));
}

}  // namespace

SequenceBlock* new_sequence(std::int32_t n) {
    if (std::uint32_t(n) > MAX_SEQUENCE_LENGTH) fail_out_of_memory();
    auto* s = static_cast<SequenceBlock*>(allocate_block(4 * std::size_t(n) + 20));
    s->base = region_offset(&s->postfill);
    s->length = n;
    s->ref_count = 1;
    s->postfill = 0;
    elements(s)[n + 1] = NO_VALUE;
    return s;
}

object new_string(const char* bytes) {
    std::size_t n = std::strlen(bytes);
    // A length beyond int32 is passed as -1, which new_sequence refuses.
    SequenceBlock* s = new_sequence(n <= MAX_SEQUENCE_LENGTH ? std::int32_t(n) : -1);
    object* slot = elements(s);
    for (std::size_t i = 0; i < n; ++i) slot[i + 1] = static_cast<unsigned char>(bytes[i]);
    return make_sequence(s);
}

object new_double(double d) {
    auto* a = static_cast<AtomBlock*>(allocate_atom_block());
    a->value = d;
    a->ref_count = 1;
    return make_atom(a);
}

object normalize_atom(object x) {
    if (!is_atom_block(x)) return x;
    double d = atom_value(x);
    if (d >= INTEGER_MIN && d <= INTEGER_MAX && d == std::trunc(d)) return object(d);
    return x;
}

SequenceBlock* copy_sequence(SequenceBlock* s) {
    SequenceBlock* copy = new_sequence(s->length);
    const object* from = elements(s);
    object* to = elements(copy);
    for (std::int32_t i = 1; i <= s->length; ++i) {
        add_reference(from[i]);
        to[i] = from[i];
    }
    release_object(make_sequence(s));
    return copy;
}

// A sequence is walked from element 1 to its end marker. A child whose count
// reaches 0 is entered at once: the walked block's offset is parked in the
// child's reference-count word and the walking position in its length word,
// both dead by then, and read back when the child's end marker is reached.
void destroy_object(object x) {
    if (!is_sequence(x)) {
        free_atom_block(atom_block(x));
        return;
    }
    SequenceBlock* walked = sequence_block(x);
    object* at = elements(walked) + 1;
    std::size_t depth = 0;
    for (;;) {
        object e = *at++;
        if (is_integer(e)) continue;
        if (e != NO_VALUE) {
            if (--reference_count(e) != 0) continue;
            if (is_atom_block(e)) {
                free_atom_block(atom_block(e));
                continue;
            }
            SequenceBlock* child = sequence_block(e);
            child->ref_count = std::int32_t(region_offset(walked));
            child->length = std::int32_t(region_offset(at));
            walked = child;
            at = elements(child) + 1;
            ++depth;
            continue;
        }
        SequenceBlock* done = walked;
        if (depth-- == 0) {
            free_block(done);
            return;
        }
        walked = reinterpret_cast<SequenceBlock*>(object_region_base + std::uint32_t(done->ref_count));
        at = reinterpret_cast<object*>(object_region_base + std::uint32_t(done->length));
        free_block(done);
    }
}

void free_object_block(object x) {
    if (is_sequence(x))
        free_block(sequence_block(x));
    else
        free_atom_block(atom_block(x));
}

std::int32_t get_machine_integer(const char* operation, object x) {
    return std::int32_t(machine_value(operation, x));  // the low 32 bits
}

std::int64_t get_machine_address(const char* operation, object x) { return machine_value(operation, x); }
