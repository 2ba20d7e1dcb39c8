// Growing, subscripting, slicing and searching sequences.
//
// Spare room: a block may have unused slots in front of element 1 (prefill,
// the distance from the postfill field to base) and after the last element
// (postfill). A sole holder grows into that room in place; a block that has
// to be made anew for growth gets a quarter of its length plus four slots.
#include "objects/sequence_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "objects/allocator.h"
#include "objects/compare.h"
#include "objects/failure.h"
#include "platform/cp866.h"

namespace {

enum class Failure {
    AppendNotSequence,
    PrependNotSequence,
    RepeatTooLarge,
    RepeatNegative,
    RepeatNotAtom,
    LengthOfAtom,
    ReadOutOfBounds,
    ReadIndexNotAtom,
    AssignOutOfBounds,
    AssignIndexNotAtom,
    SliceOfAtom,
    SliceLowerBelowOne,
    SliceUpperBelowZero,
    SliceLengthNegative,
    SliceStartsPastEnd,
    SliceEndsPastEnd,
    SliceLowerNotAtom,
    SliceUpperNotAtom,
    SliceLengthsDiffer,
    FindNotSequence,
    MatchPatternNotSequence,
    MatchTargetNotSequence,
    MatchPatternEmpty,
};

// In the order of Failure.
constexpr MessagePair kMessages[] = {
    {"first argument of append must be a sequence", "первый аргумент append() должен быть типа ряд"_cp866},
    {"first argument of prepend must be a sequence", "первый аргумент prepend() должен быть типа ряд"_cp866},
    {"repetition count is too large", "число повторений слишком велико"_cp866},
    {"repetition count must not be negative", "число повторений должно быть положительным"_cp866},
    {"repetition count must be an atom", "число повторений не может быть типа ряд"_cp866},
    {"length of an atom is not defined", "длина для атома не существует"_cp866},
    {"subscript value %s is out of bounds, reading from a sequence of length %ld",
     "величина индекса %s вне границ, чтение в ряде длины %ld"_cp866},
    {"subscript must be an atom\n(reading an element of a sequence)",
     "индекс должен быть атомом\n(чтение элемента ряда)"_cp866},
    {"subscript value %s is out of bounds, assigning to a sequence of length %ld",
     "величина индекса %s вне границ, присваивание в ряде длины %ld"_cp866},
    {"subscript must be an atom\n(assigning to subscript of a sequence)",
     "индекс должен быть атомом\n(присваивание индексу ряда"_cp866},
    {"attempt to slice an atom", "сечение атома невозможно"_cp866},
    {"slice lower index is less than 1 (%ld)", "нижний индекс сечения должен быть не меньше 1 (%ld)"_cp866},
    {"slice upper index is less than 0 (%ld)", "верхний индекс сечения должен быть не меньше 0 (%ld)"_cp866},
    {"slice length is less than 0 (%ld)", "длина отрезка должна быть не меньше 0 (%ld)"_cp866},
    {"slice starts past end of sequence (%ld > %ld)", "сечение должно начинаться не за концом ряда (%ld > %ld)"_cp866},
    {"slice ends past end of sequence (%ld > %ld)",
     "сечение должно заканчиваться не за концом ряда (%ld > %ld)"_cp866},
    {"slice lower index is not an atom", "нижний индекс сечения должен быть типа атом"_cp866},
    {"slice upper index is not an atom", "верхний индекс сечения должен быть типа атом"_cp866},
    {"lengths do not match on assignment to slice (%ld != %ld)",
     "длины по присваиванию величины отрезку должны совпадать (%ld != %ld)"_cp866},
    {"second argument of find() must be a sequence", "второй аргумент функции find() должен быть типа ряд"_cp866},
    {"first argument of match() must be a sequence", "первый аргумент функции match() должен быть типа ряд"_cp866},
    {"second argument of match() must be a sequence", "второй аргумент функции match() должен быть типа ряд"_cp866},
    {"first argument of match() must be a non-empty sequence",
     "первый аргумент функции match() должен быть непустым рядом"_cp866},
};
static_assert(std::size(kMessages) == std::size_t(Failure::MatchPatternEmpty) + 1);

template <typename... Args>
[[noreturn]] void fail(Failure failure, Args... args) {
    ReportFailure(kMessages[int(failure)], args...);
}

// Spare slots that growth adds to a sequence of length n.
std::int32_t growth(std::int32_t n) { return n / 4 + 4; }

std::int32_t prefill(const SequenceBlock* s) { return std::int32_t(s->base - region_offset(&s->postfill)) / 4; }

// A new sequence of a length computed in 64 bits; one too long for a
// sequence is refused by new_sequence as running out of memory.
SequenceBlock* new_sequence_of(std::int64_t n) { return new_sequence(n <= INT32_MAX ? std::int32_t(n) : -1); }

// to[1..n] = from[1..n], each element taking a reference.
void copy_elements(object* to, const object* from, std::int32_t n) {
    for (std::int32_t i = 1; i <= n; ++i) {
        add_reference(from[i]);
        to[i] = from[i];
    }
}

// Resizes a sole holder's block so that n + growth(n) slots follow its base,
// keeping the prefill; the block may move.
SequenceBlock* grow_in_place(SequenceBlock* s) {
    std::int32_t front = prefill(s);
    std::int32_t n = s->length;
    std::size_t bytes = 20 + 4 * (std::size_t(front) + n + growth(n));
    auto* grown = static_cast<SequenceBlock*>(reallocate_block(s, bytes));
    grown->base = region_offset(&grown->postfill) + 4 * std::uint32_t(front);
    grown->postfill = growth(n);
    return grown;
}

// Appends x (whose reference the block takes over) into the postfill.
void push_back(SequenceBlock* s, object x) {
    object* e = elements(s);
    e[++s->length] = x;
    --s->postfill;
    e[s->length + 1] = NO_VALUE;
}

// Element equality of find and match: the same word, or not two integers
// and `compare` gives 0 (which also means the same kind and length).
bool same_element(object x, object y) {
    return x == y || (!(is_integer(x) && is_integer(y)) && compare_objects(x, y) == 0);
}

// The first position from k to last whose element may be the same as x for
// same_element: an integer x passes over the other integers in a loop of
// its own, since only the same word or a non-integer can equal it.
std::int32_t candidate(const object* e, std::int32_t k, std::int32_t last, object x) {
    if (is_integer(x))
        while (k <= last && e[k] != x && is_integer(e[k])) ++k;
    return k;
}

// A slice bound as a whole number: an atom truncated toward zero, held to
// +-2^53 so that the checks cannot overflow (a NaN counts as 0).
std::int64_t slice_bound(object x, Failure not_atom) {
    if (is_integer(x)) return x;
    if (is_sequence(x)) fail(not_atom);
    double d = std::trunc(atom_value(x));
    constexpr double LIMIT = 9007199254740992.0;
    return d != d ? 0 : std::int64_t(std::clamp(d, -LIMIT, LIMIT));
}

}  // namespace

void append(object* target, object s, object x) {
    if (!is_sequence(s)) fail(Failure::AppendNotSequence);
    add_reference(x);
    SequenceBlock* b = sequence_block(s);
    if (*target == s && b->ref_count == 1) {
        if (b->postfill == 0) {
            b = grow_in_place(b);
            *target = make_sequence(b);
        }
        push_back(b, x);
        return;
    }
    std::int32_t n = b->length;
    SequenceBlock* r = new_sequence(n + growth(n));
    copy_elements(elements(r), elements(b), n);
    r->length = n;
    r->postfill = growth(n);
    push_back(r, x);
    store_object(target, make_sequence(r));
}

void prepend(object* target, object s, object x) {
    if (!is_sequence(s)) fail(Failure::PrependNotSequence);
    add_reference(x);
    SequenceBlock* b = sequence_block(s);
    if (*target == s && b->ref_count == 1 && prefill(b) > 0) {
        elements(b)[0] = x;
        b->base -= 4;
        ++b->length;
        return;
    }
    // The spare room goes in front: base moves forward over it, and element
    // n + 1 ends up in the last slot, just before new_sequence's end marker.
    std::int32_t n = b->length;
    SequenceBlock* r = new_sequence(n + growth(n));
    r->base += 4 * std::uint32_t(growth(n) - 1);
    r->length = n + 1;
    object* e = elements(r);
    e[1] = x;
    copy_elements(e + 1, elements(b), n);
    store_object(target, make_sequence(r));
}

void concatenate(object* target, object a, object b) {
    bool a_is_sequence = is_sequence(a), b_is_sequence = is_sequence(b);
    if (a_is_sequence != b_is_sequence) {
        if (a_is_sequence)
            append(target, a, b);
        else
            prepend(target, b, a);
        return;
    }
    if (!a_is_sequence) {
        SequenceBlock* r = new_sequence(2);
        add_reference(a);
        add_reference(b);
        elements(r)[1] = a;
        elements(r)[2] = b;
        store_object(target, make_sequence(r));
        return;
    }
    SequenceBlock* sa = sequence_block(a);
    const SequenceBlock* sb = sequence_block(b);
    std::int32_t na = sa->length, nb = sb->length;
    // In place when the postfill nearly suffices; a & a is never done in
    // place, as growing the block would move the elements being read.
    if (*target == a && a != b && sa->ref_count == 1 && na > 8 * (std::int64_t(nb) - sa->postfill)) {
        const object* from = elements(sb);
        for (std::int32_t done = 0;;) {
            std::int32_t k = std::min(nb - done, sa->postfill);
            copy_elements(elements(sa) + sa->length, from + done, k);
            sa->length += k;
            sa->postfill -= k;
            done += k;
            if (done == nb) break;
            sa = grow_in_place(sa);
            *target = make_sequence(sa);
        }
        elements(sa)[sa->length + 1] = NO_VALUE;
        return;
    }
    SequenceBlock* r = new_sequence_of(std::int64_t(na) + nb);
    copy_elements(elements(r), elements(sa), na);
    copy_elements(elements(r) + na, elements(sb), nb);
    store_object(target, make_sequence(r));
}

void concatenate_many(object* target, object* const* operands, int n) {
    std::int64_t total = 0;
    for (int k = 0; k < n; ++k) {
        object v = *operands[k];
        total += is_sequence(v) ? sequence_block(v)->length : 1;
    }
    SequenceBlock* r = new_sequence_of(total);
    object* to = elements(r);
    for (int k = n - 1; k >= 0; --k) {
        object v = *operands[k];
        if (is_sequence(v)) {
            const SequenceBlock* s = sequence_block(v);
            copy_elements(to, elements(s), s->length);
            to += s->length;
        } else {
            add_reference(v);
            *++to = v;
        }
    }
    store_object(target, make_sequence(r));
}

object repeat(object x, object count) {
    std::int32_t n;
    if (is_integer(count)) {
        if (count < 0) fail(Failure::RepeatNegative);
        n = count;
    } else if (is_sequence(count)) {
        fail(Failure::RepeatNotAtom);
    } else {
        double d = atom_value(count);
        if (d > 1073741823.0) fail(Failure::RepeatTooLarge);
        if (!(d >= 0.0)) fail(Failure::RepeatNegative);
        n = std::int32_t(d);
    }
    SequenceBlock* r = new_sequence(n);
    std::fill_n(elements(r) + 1, n, x);
    if (is_reference(x)) reference_count(x) += n;  // once, not once per copy
    return make_sequence(r);
}

void length_of_atom() { fail(Failure::LengthOfAtom); }

std::int32_t subscript_position(SubscriptUse use, const SequenceBlock* s, object index) {
    bool reading = use == SubscriptUse::Reading;
    char shown[32];
    if (is_integer(index)) {
        if (std::uint32_t(index - 1) < std::uint32_t(s->length)) return index;
        std::snprintf(shown, sizeof shown, "%d", index);
    } else if (is_sequence(index)) {
        fail(reading ? Failure::ReadIndexNotAtom : Failure::AssignIndexNotAtom);
    } else {
        // Compared as a double, so an index beyond 32 bits is out of bounds
        // rather than wrapped into range.
        double d = std::trunc(atom_value(index));
        if (d >= 1.0 && d <= s->length) return std::int32_t(d);
        std::snprintf(shown, sizeof shown, "%.10g", atom_value(index));
    }
    fail(reading ? Failure::ReadOutOfBounds : Failure::AssignOutOfBounds, shown, long(s->length));
}

void assign_subscript_checked(object* variable, object index, object value) {
    SequenceBlock* s = sequence_block(*variable);
    if (s->ref_count != 1) {
        s = copy_sequence(s);  // drops the variable's reference to the shared block
        *variable = make_sequence(s);
    }
    object* slot = elements(s) + checked_position(SubscriptUse::Assigning, s, index);
    object old = *slot;
    *slot = value;
    release_object(old);
}

SliceBounds check_slice(object s, object lo, object hi) {
    std::int64_t l = slice_bound(lo, Failure::SliceLowerNotAtom);
    std::int64_t h = slice_bound(hi, Failure::SliceUpperNotAtom);
    if (!is_sequence(s)) fail(Failure::SliceOfAtom);
    std::int64_t length = sequence_block(s)->length;
    std::int64_t n = h - l + 1;
    if (l < 1) fail(Failure::SliceLowerBelowOne, long(l));
    if (h < 0) fail(Failure::SliceUpperBelowZero, long(h));
    if (n < 0) fail(Failure::SliceLengthNegative, long(n));
    if (l > length + 1 || (n > 0 && l > length)) fail(Failure::SliceStartsPastEnd, long(l), long(length));
    if (h > length) fail(Failure::SliceEndsPastEnd, long(h), long(length));
    return {std::int32_t(l), std::int32_t(h)};
}

void read_slice(object* target, object s, object lo, object hi) {
    auto [l, h] = check_slice(s, lo, hi);
    SequenceBlock* b = sequence_block(s);
    std::int32_t n = h - l + 1, length = b->length;
    object* e = elements(b);
    // In place when the slice keeps a large share of a sole holder's block:
    // the dropped elements are released and their slots become spare room.
    if (*target == s && b->ref_count == 1 && 3 + prefill(b) + std::int64_t(length) < 8 * std::int64_t(n) + 8) {
        for (std::int32_t i = 1; i < l; ++i) release_object(e[i]);
        for (std::int32_t i = h + 1; i <= length; ++i) release_object(e[i]);
        b->base += 4 * std::uint32_t(l - 1);
        b->length = n;
        b->postfill += length - h;
        elements(b)[n + 1] = NO_VALUE;
        return;
    }
    SequenceBlock* r = new_sequence(n);
    copy_elements(elements(r), e + l - 1, n);
    store_object(target, make_sequence(r));
}

void assign_slice(object* variable, object lo, object hi, object x) {
    auto [l, h] = check_slice(*variable, lo, hi);
    SequenceBlock* s = sequence_block(*variable);
    if (s->ref_count != 1) {
        s = copy_sequence(s);
        *variable = make_sequence(s);
    }
    std::int32_t n = h - l + 1;
    // x may be one of the elements about to be overwritten; hold it meanwhile.
    add_reference(x);
    object* to = elements(s) + l - 1;
    if (is_sequence(x)) {
        const SequenceBlock* from = sequence_block(x);
        if (from->length != n) fail(Failure::SliceLengthsDiffer, long(n), long(from->length));
        for (std::int32_t i = 1; i <= n; ++i) {
            object v = elements(from)[i];
            add_reference(v);
            object old = to[i];
            to[i] = v;
            release_object(old);
        }
    } else {
        if (is_reference(x)) reference_count(x) += n;
        for (std::int32_t i = 1; i <= n; ++i) {
            object old = to[i];
            to[i] = x;
            release_object(old);
        }
    }
    release_object(x);
}

object find(object x, object s) {
    if (!is_sequence(s)) fail(Failure::FindNotSequence);
    const SequenceBlock* b = sequence_block(s);
    const object* e = elements(b);
    for (std::int32_t i = candidate(e, 1, b->length, x); i <= b->length; i = candidate(e, i + 1, b->length, x))
        if (same_element(x, e[i])) return i;
    return 0;
}

object match(object p, object s) {
    if (!is_sequence(p)) fail(Failure::MatchPatternNotSequence);
    if (!is_sequence(s)) fail(Failure::MatchTargetNotSequence);
    const SequenceBlock* pb = sequence_block(p);
    const SequenceBlock* sb = sequence_block(s);
    if (pb->length == 0) fail(Failure::MatchPatternEmpty);
    const object* pe = elements(pb);
    const object* se = elements(sb);
    const std::int32_t last = sb->length - pb->length + 1;
    for (std::int32_t k = candidate(se, 1, last, pe[1]); k <= last; k = candidate(se, k + 1, last, pe[1])) {
        std::int32_t j = 1;
        while (j <= pb->length && same_element(pe[j], se[k + j - 1])) ++j;
        if (j > pb->length) return k;
    }
    return 0;
}
