// Open-addressing table of ids found by a 64-bit key or by the caller's hash and equality:
// the table keeps only the ids and their hashes, the caller's own arrays hold what an id
// stands for. A key is stored as its mixHash, which is a bijection, so two keys are equal
// exactly when their hashes are: key lookups never touch the caller's arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/point_hash.hpp"

namespace kestrune::kernel {

class IdTable {
public:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    explicit IdTable(std::size_t expected) {
        std::size_t slots = 64;
        while (slots < 2 * expected) slots *= 2;
        slots_.assign(slots, Slot{0, kEmpty});
    }

    // The id stored for `key`, or `fresh` (not kEmpty), which is then stored.
    uint32_t findOrAddKey(uint64_t key, uint32_t fresh) {
        return findOrAdd(mixHash(key), fresh, [](uint32_t) { return true; });
    }

    // The stored id for which same(id) holds among those with this hash, or `fresh` (not
    // kEmpty), which is then stored.
    template <typename Same>
    uint32_t findOrAdd(uint64_t hash, uint32_t fresh, Same same) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = hash & mask;
        while (slots_[s].id != kEmpty) {
            if (slots_[s].hash == hash && same(slots_[s].id)) return slots_[s].id;
            s = (s + 1) & mask;
        }
        slots_[s] = Slot{hash, fresh};
        if (++used_ * 2 > slots_.size()) grow();
        return fresh;
    }

private:
    struct Slot {
        uint64_t hash;
        uint32_t id;
    };

    void grow() {
        std::vector<Slot> slots(slots_.size() * 2, Slot{0, kEmpty});
        const std::size_t mask = slots.size() - 1;
        for (const Slot& old : slots_) {
            if (old.id == kEmpty) continue;
            std::size_t s = old.hash & mask;
            while (slots[s].id != kEmpty) s = (s + 1) & mask;
            slots[s] = old;
        }
        slots_.swap(slots);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace kestrune::kernel
