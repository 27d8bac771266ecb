/*
 * Sorts keyed indices with a stable radix sort, lowest digit first, and builds on it to map each
 * position to the first one holding an equal key. The second step depends on the sort keeping
 * equal keys in input order.
 */
#include "kernel/key_sort.hpp"

#include <algorithm>

namespace kestrune::kernel {

void sortByKey(std::vector<KeyedIndex>& items, int keyBits) {
    // 1024 buckets a pass: more would scatter each pass over more pages than the address
    // translation caches hold, which costs more than the extra pass.
    constexpr int kBits = 10;
    constexpr std::size_t kRadix = std::size_t{1} << kBits;
    // Rounds up: 21 bits take 3 passes, 64 take 7. Key bits above the last pass do not affect the
    // order.
    const int kPasses = (std::clamp(keyBits, 1, 64) + kBits - 1) / kBits;
    const std::size_t n = items.size();
    if (n < 2) return;
    std::vector<std::size_t> counts(kPasses * kRadix, 0);
    for (const KeyedIndex& item : items) {
        for (int pass = 0; pass < kPasses; ++pass) {
            ++counts[pass * kRadix + ((item.key >> (pass * kBits)) & (kRadix - 1))];
        }
    }
    std::vector<KeyedIndex> other(n);
    for (int pass = 0; pass < kPasses; ++pass) {
        std::size_t* c = counts.data() + pass * kRadix;
        const int shift = pass * kBits;
        // If all items share this digit, the pass would change nothing.
        if (c[(items[0].key >> shift) & (kRadix - 1)] == n) continue;
        std::size_t sum = 0;
        for (std::size_t b = 0; b < kRadix; ++b) {
            const std::size_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        // Going forward keeps ties in order, which later passes rely on.
        for (const KeyedIndex& item : items) other[c[(item.key >> shift) & (kRadix - 1)]++] = item;
        items.swap(other);
    }
}

std::vector<uint32_t> firstOfEqualKeys(std::span<const uint64_t> keys, std::span<const uint8_t> skip,
                                       int keyBits) {
    std::vector<uint32_t> first(keys.size());
    std::vector<KeyedIndex> sorted;
    sorted.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        first[i] = static_cast<uint32_t>(i);
        if (skip.empty() || !skip[i]) sorted.push_back({keys[i], static_cast<uint32_t>(i)});
    }
    sortByKey(sorted, keyBits);
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // The predecessor already holds its run's first index: keys 5, 7, 5, 5 give 0, 1, 0, 0.
        if (sorted[i].key == sorted[i - 1].key) first[sorted[i].index] = first[sorted[i - 1].index];
    }
    return first;
}

}  // namespace kestrune::kernel
