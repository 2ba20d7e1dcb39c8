// Every name the symbol table has seen, each indexed once.
//
// A name's number leads to the first symbol of its hash chain with that
// name. The symbol table links the entries of one name in the order they
// stand on their chain, so a lookup walks the symbols of the wanted name
// only and meets them in chain order.
#pragma once

#include <cstdint>
#include <string_view>

struct IndexedName {
    std::string_view text;  // the index's own copy of the name's bytes, followed by a NUL
    std::uint32_t key;      // digest of every byte of `text`
    int first;              // first symbol of the chain with this name, 0 = none
};

// The number (from 1) of `name`, or 0 when it is not indexed.
int FindName(std::string_view name);
// Indexes a name not yet indexed and returns its number.
int AddName(std::string_view name);
IndexedName& IndexedNameAt(int n);
// Forgets every name and gives the index's room back.
void ClearNameIndex();
// Gives back the room of finding names, keeping their bytes, which the
// symbol entries' names are views of, until ClearNameIndex.
void ClearNameLookup();
