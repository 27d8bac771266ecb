// A small cache from a point's exact coordinate bits to its number among the points the cache
// missed. The corners of a triangle soup come back within a few triangles or a row of them, so
// it answers most repeats and only the misses (every first use of a point among them) need
// grouping by cell. Which points miss only changes the work of a weld, never its answer.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace kestrune::kernel {

class RecentPoints {
public:
    RecentPoints() : slots_(std::size_t{1} << kBits, Slot{{0, 0, 0}, kNone}) {}

    // The miss number of point q (three floats) of vertex v; on a miss v is appended to
    // `misses` and `missed` is set.
    uint32_t number(const float* q, uint32_t v, bool& missed) {
        const uint32_t exact[3] = {std::bit_cast<uint32_t>(q[0]), std::bit_cast<uint32_t>(q[1]),
                                   std::bit_cast<uint32_t>(q[2])};
        const uint32_t spread = exact[0] * 0x9E3779B1u ^ exact[1] * 0x85EBCA77u ^ exact[2] * 0xC2B2AE3Du;
        Slot& slot = slots_[spread >> (32 - kBits)];
        missed = slot.miss == kNone || slot.bits[0] != exact[0] || slot.bits[1] != exact[1] || slot.bits[2] != exact[2];
        if (missed) {
            slot = Slot{{exact[0], exact[1], exact[2]}, static_cast<uint32_t>(misses.size())};
            misses.push_back(v);
        }
        return slot.miss;
    }

    std::vector<uint32_t> misses;  // miss number -> vertex

private:
    static constexpr int kBits = 13;  // 8192 points: small enough to stay in the L2 cache
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Slot {
        uint32_t bits[3];
        uint32_t miss;
    };
    std::vector<Slot> slots_;
};

}  // namespace kestrune::kernel
