// Hashing of integer-valued coordinate triples (rounded grid coordinates held in doubles),
// shared by the open-addressing tables of the weld and the statistics counting.
#pragma once

#include <bit>
#include <cstdint>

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

}  // namespace kestrune::kernel
