// Raw memory access for programs that deal with machine-level data.
#include "executor/raw_memory.h"

#include <cstdint>
#include <cstring>

#include "executor/messages.h"
#include "objects/arithmetic.h"
#include "objects/failure.h"
#include "platform/pages.h"

namespace msg = executor_messages;

// Callers turn sequences away first, so the conversion here gets an atom, along with the name of
// the operation.
static unsigned char* address_of(const char* operation, object a) {
    return reinterpret_cast<unsigned char*>(get_machine_address(operation, a));
}

// One unit read at p.
static object read_unit(const unsigned char* p, PeekKind kind) {
    // A byte is 0 to 255 and already serves as an integer object, so it needs no conversion.
    if (kind == PeekKind::Byte) return *p;
    std::uint32_t word;
    // Copying the bytes works at any address, while a load through a cast pointer would need one
    // that is a multiple of 4.
    std::memcpy(&word, p, 4);
    // The bytes FF FF FF FF give -1 as a signed word and 4294967295 as an unsigned one.
    return kind == PeekKind::SignedWord ? integer_or_double(std::int32_t(word)) : integer_or_double(word);
}

object peek(object where, PeekKind kind) {
    if (!is_sequence(where)) return read_unit(address_of("peek", where), kind);
    const SequenceBlock* s = sequence_block(where);
    if (s->length != 2) ReportFailure(msg::PeekArgument);
    // Elements count from 1: the address is e[1] and the count e[2].
    const object* e = elements(s);
    if (is_sequence(e[1]) || is_sequence(e[2])) ReportFailure(msg::PeekArgument);
    const unsigned char* p = address_of("peek", e[1]);
    std::int32_t count = get_machine_integer("peek", e[2]);
    // A count of 0 passes and yields an empty sequence.
    if (count < 0) ReportFailure(msg::PeekCountNegative);
    std::size_t unit = kind == PeekKind::Byte ? 1 : 4;
    SequenceBlock* r = new_sequence(count);
    object* out = elements(r);
    for (std::int32_t i = 1; i <= count; ++i, p += unit) out[i] = read_unit(p, kind);
    return make_sequence(r);
}

void poke(object address, object value) {
    if (is_sequence(address)) ReportFailure(msg::PokeAddress);
    unsigned char* p = address_of("poke", address);
    if (!is_sequence(value)) {
        *p = static_cast<unsigned char>(get_machine_integer("poke", value));
        return;
    }
    const SequenceBlock* s = sequence_block(value);
    const object* e = elements(s);
    for (std::int32_t i = 1; i <= s->length; ++i) {
        // Elements are checked as they are reached, so bytes stored before a bad one stay stored.
        if (is_sequence(e[i])) ReportFailure(msg::PokeElement);
        *p++ = static_cast<unsigned char>(get_machine_integer("poke", e[i]));
    }
}

// The 32-bit word for one value of poke4.
static std::uint32_t poke4_word(object v) {
    // Conversion to unsigned wraps modulo 2^32: -1 becomes 0xFFFFFFFF.
    if (is_integer(v)) return std::uint32_t(v);
    double d = atom_value(v);
    // The negated form also rejects NaN, for which both comparisons are false.
    if (!(d >= -2147483648.0 && d <= 4294967295.0)) ReportFailure(msg::Poke4Range);
    // The signed 64-bit step keeps negative values defined: -2.5 truncates to -2, then wraps to
    // 0xFFFFFFFE.
    return std::uint32_t(std::int64_t(d));
}

void poke4(object address, object value) {
    if (is_sequence(address)) ReportFailure(msg::Poke4Address);
    unsigned char* p = address_of("poke4", address);
    if (!is_sequence(value)) {
        std::uint32_t w = poke4_word(value);
        std::memcpy(p, &w, 4);
        return;
    }
    const SequenceBlock* s = sequence_block(value);
    const object* e = elements(s);
    for (std::int32_t i = 1; i <= s->length; ++i, p += 4) {
        if (is_sequence(e[i])) ReportFailure(msg::Poke4Element);
        std::uint32_t w = poke4_word(e[i]);
        std::memcpy(p, &w, 4);
    }
}

void call_machine_code(object address) {
    if (is_sequence(address)) ReportFailure(msg::CallNotAtom);
    unsigned char* code = address_of("call", address);
    // Code poked into data memory must be made executable before the call.
    MakeExecutable(code);
    reinterpret_cast<void (*)()>(code)();
}
