#include <gtest/gtest.h>

#include <map>
#include <random>

#include "kernel/key_sort.hpp"

namespace kestrune::kernel {
namespace {

// The first index of each key by a plain map, to hold the radix grouping against.
std::vector<uint32_t> reference(const std::vector<uint64_t>& keys, const std::vector<uint8_t>& skip) {
    std::map<uint64_t, uint32_t> first;
    std::vector<uint32_t> out(keys.size());
    for (uint32_t i = 0; i < keys.size(); ++i) {
        out[i] = skip[i] ? i : first.try_emplace(keys[i], i).first->second;
    }
    return out;
}

TEST(KeySort, FirstOfEqualKeysMatchesAMapForEveryDigitPattern) {
    std::mt19937_64 random(7);
    struct Case {
        const char* name;
        uint64_t mask;    // bits a key may use
        uint64_t spread;  // distinct keys at most
    };
    // Keys over all 51 bits of a cell key, keys differing only above the low digits (so the
    // low passes are skipped), only in the low digit, and a single key.
    const Case cases[] = {{"wide", (uint64_t{1} << 51) - 1, 5000},
                          {"high digits only", ((uint64_t{1} << 51) - 1) & ~uint64_t{0x3FFFFF}, 300},
                          {"low digit only", 0x7FF, 64},
                          {"one key", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> pool(c.spread);
        for (uint64_t& k : pool) k = random() & c.mask;
        std::vector<uint64_t> keys(20000);
        std::vector<uint8_t> skip(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            keys[i] = pool[random() % pool.size()];
            skip[i] = random() % 17 == 0;
        }
        EXPECT_EQ(firstOfEqualKeys(keys, skip), reference(keys, skip));
    }
}

TEST(KeySort, SortIsStableAndOrdered) {
    std::vector<KeyedIndex> items;
    for (uint32_t i = 0; i < 5000; ++i) items.push_back({(uint64_t{i % 37} << 40) | (i % 5), i});
    sortByKey(items);
    for (std::size_t i = 1; i < items.size(); ++i) {
        ASSERT_LE(items[i - 1].key, items[i].key);
        if (items[i - 1].key == items[i].key) {
            ASSERT_LT(items[i - 1].index, items[i].index);
        }
    }
}

}  // namespace
}  // namespace kestrune::kernel
