// The value word, the blocks behind it and the block allocator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frontend/language.h"
#include "objects/allocator.h"
#include "objects/object.h"
#include "objects_ops_support.h"
#include "platform/cp866.h"

using namespace objects_ops_test;

namespace {

using Storage = ObjectsTest;
using StorageDeathTest = Storage;

// Checks the value word, the blocks it refers to and the allocator below them. Blocks built with
// sequence_of take over the references of their items, and the tests then follow the counts
// through copying and releasing. Tests that need an exact cached_count empty the caches first,
// since that counter is shared by the whole process. For the allocator's failure paths block_heap
// is pointed at a wrapping heap with switchable faults, after the caches have been emptied where
// old blocks could reach it.
object sequence_of(std::initializer_list<object> items) {
    SequenceBlock* s = new_sequence(std::int32_t(items.size()));
    std::int32_t i = 0;
    // Slots are numbered from 1, so i is raised before the store. No reference is added: the one
    // the caller held now belongs to the block.
    for (object x : items) elements(s)[++i] = x;
    return make_sequence(s);
}

TEST(Encoding, WordsClassifyBySignedCompare) {
    // As signed numbers the words rise from sequences through atom blocks and NO_VALUE to
    // integers. NO_VALUE is INTEGER_MIN - 1 and no reference, yet is_atom accepts it, since that
    // test rules out only sequences.
    struct Case {
        std::uint32_t word;
        bool integer, sequence, atom_block;
    } cases[] = {
        {0x3FFFFFFF, true, false, false},   // INTEGER_MAX
        {0xC0000000, true, false, false},   // INTEGER_MIN
        {0xFFFFFFFF, true, false, false},   // -1
        {0x80000000, false, true, false},   // lowest sequence reference
        {0x9FFFFFFF, false, true, false},   // highest sequence reference
        {0xA0000000, false, false, true},   // lowest atom reference
        {0xBFFFFFFE, false, false, true},   // highest atom reference
        {0xBFFFFFFF, false, false, false},  // NO_VALUE
    };
    for (const Case& c : cases) {
        object x = object(c.word);
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(is_integer(x), c.integer);
        EXPECT_EQ(is_sequence(x), c.sequence);
        EXPECT_EQ(is_atom_block(x), c.atom_block);
        EXPECT_EQ(is_reference(x), c.sequence || c.atom_block);
        EXPECT_EQ(is_atom(x), !c.sequence);
    }
}

TEST_F(Storage, ReferenceWordsLeadBackToTheirBlocks) {
    SequenceBlock* s = new_sequence(2);
    object seq = make_sequence(s);
    object atom = new_double(0.5);
    EXPECT_EQ(sequence_block(seq), s);
    EXPECT_TRUE(is_sequence(seq));
    EXPECT_TRUE(is_atom_block(atom));
    EXPECT_EQ(make_atom(atom_block(atom)), atom);
    EXPECT_EQ(atom_value(atom), 0.5);
    // The block takes over the reference from new_double, so releasing seq releases the atom too.
    elements(s)[1] = atom;
    elements(s)[2] = 7;
    release_object(seq);
}

TEST_F(Storage, NormalizeNarrowsOnlyIntegralDoublesInRange) {
    // Integers span -2^30 to 2^30 - 1, so 1073741824 and -1073741825 are the first values outside.
    // Infinity and NaN stay in their blocks.
    struct Case {
        double value;
        bool narrows;
        object integer;
    } cases[] = {
        {5.0, true, 5},
        {-0.0, true, 0},
        {1073741823.0, true, INTEGER_MAX},
        {-1073741824.0, true, INTEGER_MIN},
        {5.5, false, 0},
        {1073741824.0, false, 0},
        {-1073741825.0, false, 0},
        {INFINITY, false, 0},
        {NAN, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        object x = new_double(c.value);
        ASSERT_TRUE(is_atom_block(x)) << "new_double never narrows";
        // The result is a plain integer or the same word as x with no reference added, so one
        // release of x is enough either way.
        object y = normalize_atom(x);
        if (c.narrows) {
            EXPECT_TRUE(is_integer(y));
            EXPECT_EQ(y, c.integer);
        } else {
            EXPECT_EQ(y, x);
        }
        EXPECT_EQ(reference_count(x), 1) << "the block is left to the caller";
        release_object(x);
    }
    EXPECT_EQ(normalize_atom(42), 42);
}

TEST_F(Storage, MachineIntegerTruncatesTowardZeroAndKeepsLow32Bits) {
    // The 32-bit result is the low half of the 64-bit one: 3000000000 becomes 3000000000 - 2^32 =
    // -1294967296. A value outside 64 bits, or NaN, gives INT64_MIN, whose low half is 0.
    struct Case {
        double value;
        std::int32_t integer;
        std::int64_t address;
    } cases[] = {
        {-2.7, -2, -2},
        {2.7, 2, 2},
        {3000000000.0, std::int32_t(3000000000u), 3000000000},
        {-3000000000.0, 1294967296, -3000000000},
        {1099511627781.0, 5, 1099511627781},  // 2^40 + 5
        {1e300, 0, INT64_MIN},                // out of 64-bit range
        {NAN, 0, INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        object x = new_double(c.value);
        EXPECT_EQ(get_machine_integer("test", x), c.integer);
        EXPECT_EQ(get_machine_address("test", x), c.address);
        release_object(x);
    }
    EXPECT_EQ(get_machine_integer("test", INTEGER_MIN), INTEGER_MIN);
    EXPECT_EQ(get_machine_address("test", -5), -5);
}

TEST_F(Storage, EmptySequenceIsA20ByteBlockHoldingOnlyTheEndMarker) {
    SequenceBlock* s = new_sequence(0);
    EXPECT_EQ(s->length, 0);
    EXPECT_EQ(s->ref_count, 1);
    EXPECT_EQ(s->postfill, 0);
    // Element i lies at base + 4 * i, so base at byte 12 puts element 1 at byte 16, right after
    // the header. At length 0 that slot holds the end marker.
    EXPECT_EQ(s->base, region_offset(s) + 12) << "base points at the postfill field";
    EXPECT_EQ(elements(s)[1], NO_VALUE);
    release_object(make_sequence(s));
}

TEST_F(Storage, StringsAreUnsignedBytesFollowedByTheEndMarker) {
    // Bytes from 0x80 up must read as 128 to 255 whatever the sign of char; as a signed char 0xff
    // would be -1.
    object x = new_string("A\xff\x80");
    SequenceBlock* s = sequence_block(x);
    ASSERT_EQ(s->length, 3);
    EXPECT_EQ(elements(s)[1], 65);
    EXPECT_EQ(elements(s)[2], 255);
    EXPECT_EQ(elements(s)[3], 128);
    EXPECT_EQ(elements(s)[4], NO_VALUE);
    release_object(x);
    object empty = new_string("");
    EXPECT_EQ(sequence_block(empty)->length, 0);
    release_object(empty);
}

TEST_F(Storage, CopyOnWriteSharesElementsAndLeavesTheOriginal) {
    object atom = new_double(1.5);
    object inner = sequence_of({1, 2});
    object shared = sequence_of({7, atom, inner});
    add_reference(shared);  // a second owner: writes must copy
    // The call uses up one of the two references on shared and returns a block with its own count.
    // The elements now sit in two blocks, so atom and inner each gain a reference.
    SequenceBlock* copy = copy_sequence(sequence_block(shared));
    EXPECT_NE(copy, sequence_block(shared));
    EXPECT_EQ(reference_count(shared), 1);
    EXPECT_EQ(copy->length, 3);
    EXPECT_EQ(copy->postfill, 0);
    EXPECT_EQ(elements(copy)[4], NO_VALUE);
    EXPECT_EQ(reference_count(atom), 2);
    EXPECT_EQ(reference_count(inner), 2);

    elements(copy)[1] = 8;  // writing the copy leaves the original alone
    EXPECT_EQ(elements(sequence_block(shared))[1], 7);

    // The sole owner's copy takes over the element references.
    SequenceBlock* again = copy_sequence(copy);
    // The count stays 2, one for shared and one for again. copy was given up in the call and must
    // not be released as well.
    EXPECT_EQ(reference_count(atom), 2);
    EXPECT_EQ(elements(again)[1], 8);
    release_object(make_sequence(again));
    EXPECT_EQ(reference_count(atom), 1);
    release_object(shared);
}

TEST_F(Storage, ReleaseWalksNestedElementsAndResumesInTheParent) {
    object a = new_double(2.5), b = new_double(3.5);
    object kept = sequence_of({4});
    // sequence_of takes the first reference of each, so these second ones keep the three alive
    // after the release.
    add_reference(a);
    add_reference(b);
    add_reference(kept);
    object inner = sequence_of({a, 9});
    object middle = sequence_of({2, inner});
    release_object(sequence_of({1, middle, b, kept}));
    EXPECT_EQ(reference_count(a), 1);
    EXPECT_EQ(reference_count(b), 1) << "the walk went on after the nested ones";
    EXPECT_EQ(reference_count(kept), 1);
    EXPECT_EQ(elements(sequence_block(kept))[1], 4);
    release_object(a);
    release_object(b);
    release_object(kept);
}

TEST_F(Storage, MillionDeepSequenceIsReleasedWithoutRecursion) {
    object bottom = new_double(0.25);
    add_reference(bottom);
    object nest = sequence_of({bottom});
    // Each level holds an integer and the level below. A recursive release would need a stack
    // frame for each of the million levels.
    for (int depth = 1; depth < 1000000; ++depth) nest = sequence_of({depth, nest});
    release_object(nest);
    EXPECT_EQ(reference_count(bottom), 1);
    // A block in a class list counts 2, so one admitted at exactly 2000 brings the total to 2002.
    EXPECT_LE(cached_count, 2002);
    release_object(bottom);
}

TEST_F(Storage, CachesStopGrowingBeyond2000UnitsAndTrimOnHeapAllocation) {
    release_caches();
    ASSERT_EQ(cached_count, 0);
    // All four are made before the first release, otherwise a later one would come out of the
    // cache again. An AtomBlock counts 1, so three releases give 3.
    object atoms[] = {new_double(1.5), new_double(2.5), new_double(3.5), new_double(4.5)};
    for (int i = 0; i < 3; ++i) release_object(atoms[i]);
    EXPECT_EQ(cached_count, 3);

    std::vector<void*> blocks(1100);
    // All 1100 blocks are live at once, so the frees pile up. Each adds 2: 3 + 2 * 999 = 2001, and
    // the other 101 go to the heap.
    for (void*& p : blocks) p = allocate_block(16);
    for (void* p : blocks) free_block(p);
    // 999 frees reach 2001; from there every block goes back to the heap.
    EXPECT_EQ(cached_count, 2001);
    release_object(atoms[3]);
    EXPECT_EQ(cached_count, 2001) << "an AtomBlock over the limit goes to the heap";

    // A heap allocation over the limit frees the head of each non-empty list.
    void* big = allocate_block(1000);
    // Two lists are non-empty: the atom list gives up a block worth 1 and the 16-byte class one
    // worth 2.
    EXPECT_EQ(cached_count, 2001 - 1 - 2);
    free_block(big);
    release_caches();
    EXPECT_EQ(cached_count, 0);
}

TEST_F(Storage, FreedBlocksComeBackFromTheirClassList) {
    release_caches();
    void* p = allocate_block(40);
    free_block(p);
    EXPECT_EQ(cached_count, 2);
    EXPECT_EQ(allocate_block(33), p) << "33 and 40 bytes share the 48-byte class";
    EXPECT_EQ(cached_count, 0);
    // The second allocation returned p itself, so one free settles both.
    free_block(p);
}

TEST_F(Storage, ReallocateCopiesWhenGrowingAndKeepsTheContents) {
    char* p = static_cast<char*>(allocate_block(16));
    std::memcpy(p, "0123456789abcdef", 16);
    char* grown = static_cast<char*>(reallocate_block(p, 200));
    EXPECT_NE(grown, p);
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);

    char* big = static_cast<char*>(allocate_block(1000));
    for (int i = 0; i < 1000; ++i) big[i] = char(i);
    char* shrunk = static_cast<char*>(reallocate_block(big, 40));
    // A request for 40 bytes gets a 48-byte block, and the copy fills all of it, not just the 40
    // asked for.
    for (int i = 0; i < 48; ++i) ASSERT_EQ(shrunk[i], char(i));
    free_block(grown);
    free_block(shrunk);
}

TEST_F(Storage, LargeBlocksGrowByMovingPagesAndLeaveTheirOldRangeUsable) {
    constexpr std::size_t MiB = std::size_t(1) << 20;
    // An odd multiplier gives a different word for each index below 2^32, so a page that lands in
    // the wrong place shows up.
    auto pattern = [](std::size_t i) { return std::uint32_t(i * 2654435761u); };
    std::size_t n = 2 * MiB;
    auto* p = static_cast<std::uint32_t*>(allocate_block(n));
    // The size grows by half each round, from 2 MiB to about 22.8 MiB after the sixth, and stays a
    // multiple of 4.
    for (int round = 0; round < 6; ++round, n += n / 2) {
        for (std::size_t i = 0; i < n / 4; ++i) p[i] = pattern(i);
        // A block after p keeps it from growing where it stands.
        void* fence = allocate_block(MiB);
        void* before = p;
        p = static_cast<std::uint32_t*>(reallocate_block(p, n + n / 2));
        for (std::size_t i = 0; i < n / 4; ++i) ASSERT_EQ(p[i], pattern(i)) << "round " << round << ", word " << i;
        p[(n + n / 2) / 4 - 1] = 7;  // the grown end is writable
        // The range given up, if it moved, is mapped again: a block there can be written.
        if (static_cast<void*>(p) != before) {
            auto* reuse = static_cast<unsigned char*>(allocate_block(n));
            std::memset(reuse, 0xA5, n);
            free_block(reuse);
        }
        free_block(fence);
    }
    free_block(p);
}

// A heap that wraps the region's heap and can misbehave: hand out blocks a
// few bytes off 8-byte alignment, hand out one whose preceding word is the
// shift marker, or be exhausted. It checks every block it is given back.
struct MisbehavingHeap {
    static inline int shift = 0;
    static inline bool mark_next = false;
    static inline bool exhausted = false;
    static inline void* marked = nullptr;
    static inline std::map<char*, char*> real;  // handed out -> underlying block

    static void* allocate(std::size_t n) {
        if (exhausted) return nullptr;
        // The 16 extra bytes cover 8 in front and the shift. With shift 4 the block starts at r +
        // 12 and still has n + 4 bytes.
        char* r = static_cast<char*>(region_heap.allocate(n + 16));
        char* p = r + 8 + shift;
        // The marker goes into the last of the 8 front bytes, so it stays inside the underlying
        // block. Clearing the flag limits it to one allocation.
        if (mark_next) {
            std::int32_t marker = -13;
            std::memcpy(p - 4, &marker, 4);
            marked = p;
            mark_next = false;
        }
        real[p] = r;
        return p;
    }
    static char* underlying(void* p) {
        auto it = real.find(static_cast<char*>(p));
        if (it == real.end()) {
            std::fprintf(stderr, "freed a block the heap never gave\n");
            // Exit code 2 differs from the 0 and 1 the death tests here expect, so giving back a
            // wrong address fails them.
            std::exit(2);
        }
        return it->second;
    }
    static void free(void* p) {
        region_heap.free(underlying(p));
        real.erase(static_cast<char*>(p));
    }
    static std::size_t size(void* p) { return region_heap.size(underlying(p)) - 8 - shift_of(p); }
    // Worked out from the recorded address, not from shift, which may have changed since the block
    // was handed out.
    static std::size_t shift_of(void* p) { return static_cast<char*>(p) - underlying(p) - 8; }
    // With no resizing, a block can grow only through allocate and a copy.
    static void* resize(void*, std::size_t) { return nullptr; }

    static inline const ObjectHeap heap = {allocate, free, size, resize};
};

std::int32_t word_before(void* p) {
    std::int32_t w;
    std::memcpy(&w, static_cast<char*>(p) - 4, 4);
    return w;
}

// Runs in a child process, since padding mode stays on once it is on.
void padding_mode_story() {
    // Blocks of the region heap must leave the caches before the switch, because the wrapping heap
    // exits on an address it did not hand out.
    release_caches();
    block_heap = &MisbehavingHeap::heap;
    void* before = allocate_block(100);
    void* cached_before = allocate_block(100);
    free_block(cached_before);

    MisbehavingHeap::shift = 4;
    // The heap now answers 4 mod 8. The allocator moves the start to a multiple of 8 and puts -13
    // in the word before it, a sign that the heap knows the block by another address.
    void* shifted = allocate_block(300);
    std::fprintf(stderr, "shifted block: %d mod 8, marker %d\n", int(std::uintptr_t(shifted) % 8),
                 word_before(shifted));
    free_block(shifted);
    // 290 bytes are served by the freed 300-byte block. This makes shifted live again, which the
    // write into it further down relies on.
    std::fprintf(stderr, "handed out again: %s\n", allocate_block(290) == shifted ? "yes" : "no");
    void* reused = allocate_block(100);
    std::fprintf(stderr, "cached before the switch, reused: %s\n", reused == cached_before ? "yes" : "no");

    MisbehavingHeap::shift = 0;
    MisbehavingHeap::mark_next = true;
    // The heap offers an aligned block that happens to have -13 in front. Handed out as it is, it
    // would look shifted when freed, so the caller must get another address.
    void* plain = allocate_block(2000);
    std::fprintf(stderr, "marked block skipped: %s\n", plain != MisbehavingHeap::marked ? "yes" : "no");

    std::memcpy(shifted, "contents", 9);
    char* moved = static_cast<char*>(reallocate_block(shifted, 500));
    std::fprintf(stderr, "grown shifted block keeps its contents: %s\n", std::strcmp(moved, "contents") ? "no" : "yes");
    for (void* p : {before, reused, plain, static_cast<void*>(moved)}) free_block(p);
    // Cached blocks go back through the wrapping heap too, so its address check covers them before
    // the exit with 0.
    release_caches();
    std::exit(0);
}

TEST_F(StorageDeathTest, HeapAddressesFourModEightTurnOnPaddingMode) {
    EXPECT_EXIT(padding_mode_story(), testing::ExitedWithCode(0),
                testing::Eq("shifted block: 0 mod 8, marker -13\n"
                            "handed out again: yes\n"
                            "cached before the switch, reused: yes\n"
                            "marked block skipped: yes\n"
                            "grown shifted block keeps its contents: yes\n"));
}

TEST_F(StorageDeathTest, HeapAddressesOffFourByteAlignmentAreFatal) {
    // An address 2 mod 4 cannot be brought to a multiple of 8 by a whole-word step. The parent
    // puts shift back afterwards, as only the child exits.
    MisbehavingHeap::shift = 2;
    EXPECT_EXIT(
        {
            block_heap = &MisbehavingHeap::heap;
            allocate_block(5000);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("malloc block NOT 4-byte aligned!\n"));
    MisbehavingHeap::shift = 0;
}

const MessagePair OUT_OF_MEMORY = {
    "Your program has run out of memory.\nOne moment please...",
    "Ваша программа исчерпала доступную память.\nСекундочку, останавливаем..."_cp866,
};
const MessagePair INTEGER_EXPECTED = {
    "backend: an integer was expected, not a sequence",
    "backend: ожидается целое число, а не ряд"_cp866,
};

TEST_F(StorageDeathTest, FailureMessagesInBothLanguages) {
    // A length of 1073741800 takes 4 * 1073741800 + 20 = 4294967220 bytes, still below 2^32, so
    // the size does not wrap and the refusal has to come from the heap.
    const FailureCase cases[] = {
        {"a length beyond the limit", [] { new_sequence(1073741801); }, OUT_OF_MEMORY.english, OUT_OF_MEMORY.russian},
        {"a negative length", [] { new_sequence(-1); }, OUT_OF_MEMORY.english, OUT_OF_MEMORY.russian},
        // The largest length allowed needs more than the 4 GiB region holds.
        {"the largest length", [] { new_sequence(1073741800); }, OUT_OF_MEMORY.english, OUT_OF_MEMORY.russian},
        {"an exhausted heap",
         [] {
             MisbehavingHeap::exhausted = true;
             // This comes before the heap is switched, since the wrapping heap would exit on
             // blocks it never gave. With the caches empty the request must reach the exhausted
             // heap.
             release_caches();
             block_heap = &MisbehavingHeap::heap;
             allocate_block(5000);
         },
         OUT_OF_MEMORY.english, OUT_OF_MEMORY.russian},
        {"get_machine_integer of a sequence", [] { get_machine_integer("backend", new_string("ab")); },
         INTEGER_EXPECTED.english, INTEGER_EXPECTED.russian},
        {"get_machine_address of a sequence", [] { get_machine_address("backend", new_string("ab")); },
         INTEGER_EXPECTED.english, INTEGER_EXPECTED.russian},
    };
    for (const FailureCase& c : cases) expect_failure_texts(c);
}

}  // namespace
