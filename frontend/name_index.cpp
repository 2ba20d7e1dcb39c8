#include "frontend/name_index.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Names[n] is name n; slot 0 is unused.
std::vector<IndexedName> Names(1);
// Open addressing over the keys: each slot holds a name number or 0. Its
// size is a power of two at least twice the number of names.
std::vector<int> Slots;
// The names' bytes, packed one after another into blocks, so that the
// comparison of a found name reads few and nearby cache lines.
constexpr std::size_t TextBlockSize = 16384;
std::vector<std::unique_ptr<char[]>> TextBlocks;
char* TextNext = nullptr;       // where the next name's bytes go
std::size_t TextBlockFree = 0;  // bytes left after TextNext

// A NUL after each name lets a view of it be passed on as a C string.
std::string_view KeepText(std::string_view name) {
    if (name.empty()) return {};
    const std::size_t kept = name.size() + 1;
    if (kept > TextBlockFree) {
        // A name longer than a block gets a block of its own size.
        const std::size_t size = kept > TextBlockSize ? kept : TextBlockSize;
        TextBlocks.push_back(std::make_unique<char[]>(size));
        TextNext = TextBlocks.back().get();
        TextBlockFree = size;
    }
    char* at = TextNext;
    std::memcpy(at, name.data(), name.size());
    at[name.size()] = '\0';
    TextNext += kept;
    TextBlockFree -= kept;
    return {at, name.size()};
}

std::uint32_t Key(std::string_view name) {
    // FNV-1a: every byte moves the key, so the numbered names of a long
    // program spread over the slots.
    std::uint32_t key = 2166136261u;
    for (const char c : name) key = (key ^ static_cast<unsigned char>(c)) * 16777619u;
    return key;
}

// The slot that holds `name`, or the empty slot where it belongs.
inline int& SlotOf(std::string_view name, std::uint32_t key) {
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t i = key & mask;; i = (i + 1) & mask) {
        int& slot = Slots[i];
        if (slot == 0) return slot;
        const IndexedName& n = Names[std::size_t(slot)];
        if (n.key == key && n.text.size() == name.size() &&
            std::memcmp(n.text.data(), name.data(), name.size()) == 0)
            return slot;
    }
}

void Grow() {
    Slots.assign(Slots.empty() ? 1024 : Slots.size() * 2, 0);
    for (std::size_t n = 1; n < Names.size(); ++n) SlotOf(Names[n].text, Names[n].key) = int(n);
}

}  // namespace

int FindName(std::string_view name) {
    if (Slots.empty()) return 0;
    return SlotOf(name, Key(name));
}

int AddName(std::string_view name) {
    if (Names.size() * 2 >= Slots.size()) Grow();
    const std::uint32_t key = Key(name);
    Names.push_back({KeepText(name), key, 0});
    return SlotOf(name, key) = int(Names.size() - 1);
}

IndexedName& IndexedNameAt(int n) { return Names[std::size_t(n)]; }

void ClearNameLookup() {
    std::vector<IndexedName>(1).swap(Names);
    std::vector<int>().swap(Slots);
}

void ClearNameIndex() {
    ClearNameLookup();
    std::vector<std::unique_ptr<char[]>>().swap(TextBlocks);
    TextNext = nullptr;
    TextBlockFree = 0;
}
