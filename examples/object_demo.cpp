// A tour of the object core: integers in the word, atoms and sequences in
// shared blocks, reference counts and copy on write.
#include <cstdio>
#include <initializer_list>

#include "objects/allocator.h"
#include "objects/object.h"

namespace {

void show(object x) {
    if (is_integer(x)) {
        std::printf("%d", x);
    } else if (is_atom_block(x)) {
        std::printf("%.10g", atom_value(x));
    } else {
        SequenceBlock* s = sequence_block(x);
        std::printf("{");
        for (std::int32_t i = 1; i <= s->length; ++i) {
            if (i > 1) std::printf(",");
            show(elements(s)[i]);
        }
        std::printf("}");
    }
}

void line(const char* label, object x) {
    std::printf("%-34s ", label);
    show(x);
    std::printf("   word 0x%08x", unsigned(x));
    if (is_reference(x)) std::printf(", count %d", reference_count(x));
    std::printf("\n");
}

// Takes over the references of its items.
object sequence_of(std::initializer_list<object> items) {
    SequenceBlock* s = new_sequence(std::int32_t(items.size()));
    std::int32_t i = 0;
    for (object x : items) elements(s)[++i] = x;
    return make_sequence(s);
}

}  // namespace

int main() {
    init_allocator();

    line("largest integer, in the word:", INTEGER_MAX);
    object big = normalize_atom(new_double(1073741824.0));
    line("one more needs an AtomBlock:", big);
    object whole = new_double(5.0);
    line("normalize_atom(5.0):", normalize_atom(whole));
    release_object(whole);

    object nested = sequence_of({1, sequence_of({new_double(2.5), new_string("hi")}), big});
    line("a nested sequence:", nested);

    // b = a: the block is shared, one more reference.
    object a = new_string("cat");
    object b = a;
    add_reference(b);
    line("a after b = a:", a);

    // b[1] = 'b': b's block is shared, so b gets a copy before the write.
    if (reference_count(b) > 1) b = make_sequence(copy_sequence(sequence_block(b)));
    elements(sequence_block(b))[1] = 'b';
    line("a after b[1] = 'b' copied b:", a);
    line("b:", b);

    release_object(a);
    release_object(b);
    release_object(nested);
    std::printf("%-34s %d units\n", "cached blocks after the releases:", cached_count);
}
