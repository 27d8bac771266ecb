// Grouping of items by a 64-bit key without hashing: a stable radix sort of (key, index)
// pairs, and the first item of every key run. The weld of the defect walk and the distance
// sharing of the deviation map use it instead of probing a hash table per item, which costs a
// cache miss per item on large meshes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrune::kernel {

struct KeyedIndex {
    uint64_t key;
    uint32_t index;
};

// Sorts by key (every key below 2^keyBits), stably: items of one key keep their order. 10 bits
// per pass; a pass whose digit is the same for every key is skipped.
void sortByKey(std::vector<KeyedIndex>& items, int keyBits = 64);

// For keys[i] (with skip[i] set, the item takes part in no group and is its own first), the
// index of the first item with the same key: first[i] <= i.
std::vector<uint32_t> firstOfEqualKeys(std::span<const uint64_t> keys, std::span<const uint8_t> skip,
                                       int keyBits = 64);

}  // namespace kestrune::kernel
