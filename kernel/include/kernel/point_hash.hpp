// Hashing of integer-valued coordinate triples (rounded grid coordinates held in doubles),
// shared by the open-addressing tables of the weld and the statistics counting.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace kestrune::kernel {

// 64-bit finaliser: spreads every input bit over the whole word.
inline uint64_t mixHash(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Equal keys must have equal bits (callers fold -0 into +0).
inline uint64_t hashKey3(const double* k) {
    uint64_t h = std::bit_cast<uint64_t>(k[0]);
    h = mixHash(h ^ (std::bit_cast<uint64_t>(k[1]) * 0x9E3779B97F4A7C15ULL));
    return mixHash(h ^ (std::bit_cast<uint64_t>(k[2]) * 0xD6E8FEB86659FD93ULL));
}

// Doubles an open-addressing table of non-zero 64-bit keys (0 marks an empty slot) and the
// values beside them, placing every key again by its mixHash.
template <typename Value>
void growKeyedTable(std::vector<uint64_t>& keys, std::vector<Value>& values) {
    std::vector<uint64_t> grownKeys(keys.size() * 2, 0);
    std::vector<Value> grownValues(grownKeys.size(), Value{});
    const std::size_t mask = grownKeys.size() - 1;
    for (std::size_t old = 0; old < keys.size(); ++old) {
        if (keys[old] == 0) continue;
        std::size_t s = mixHash(keys[old]) & mask;
        while (grownKeys[s] != 0) s = (s + 1) & mask;
        grownKeys[s] = keys[old];
        grownValues[s] = values[old];
    }
    keys.swap(grownKeys);
    values.swap(grownValues);
}

}  // namespace kestrune::kernel
