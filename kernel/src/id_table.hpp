// Open-addressing table of ids found by the caller's hash and equality: the table keeps only
// the ids and their hashes, the caller's own arrays hold what an id stands for.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrune::kernel {

class IdTable {
public:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    explicit IdTable(std::size_t expected) {
        std::size_t slots = 64;
        while (slots < 2 * expected) slots *= 2;
        ids_.assign(slots, kEmpty);
        hashes_.assign(slots, 0);
    }

    // The stored id for which same(id) holds among those with this hash, or `fresh`, which
    // is then stored. `fresh` must not be kEmpty.
    template <typename Same>
    uint32_t findOrAdd(uint64_t hash, uint32_t fresh, Same same) {
        std::size_t mask = ids_.size() - 1;
        std::size_t s = hash & mask;
        while (ids_[s] != kEmpty) {
            if (hashes_[s] == hash && same(ids_[s])) return ids_[s];
            s = (s + 1) & mask;
        }
        ids_[s] = fresh;
        hashes_[s] = hash;
        if (++used_ * 2 > ids_.size()) grow();
        return fresh;
    }

private:
    void grow() {
        std::vector<uint32_t> ids(ids_.size() * 2, kEmpty);
        std::vector<uint64_t> hashes(ids.size(), 0);
        const std::size_t mask = ids.size() - 1;
        for (std::size_t old = 0; old < ids_.size(); ++old) {
            if (ids_[old] == kEmpty) continue;
            std::size_t s = hashes_[old] & mask;
            while (ids[s] != kEmpty) s = (s + 1) & mask;
            ids[s] = ids_[old];
            hashes[s] = hashes_[old];
        }
        ids_.swap(ids);
        hashes_.swap(hashes);
    }

    std::vector<uint32_t> ids_;
    std::vector<uint64_t> hashes_;
    std::size_t used_ = 0;
};

}  // namespace kestrune::kernel
