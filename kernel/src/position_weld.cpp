// Weld ids: vertices grouped by their rounded coordinates with the radix sort when the keys
// are small integers (any mesh not far from the origin against its own size), else through an
// open-addressing table keyed by them.
#include "kernel/position_weld.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kernel/key_sort.hpp"
#include "kernel/point_hash.hpp"
#include "kernel/quantize.hpp"

namespace kestrune::kernel {
namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;


bool finiteVertex(const float* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

double finiteBoxDiagonal(const float* p, std::size_t vertex_count) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool any = false;
    for (std::size_t v = 0; v < vertex_count; ++v, p += 3) {
        if (!finiteVertex(p)) continue;
        any = true;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], double(p[a]));
            hi[a] = std::max(hi[a], double(p[a]));
        }
    }
    if (!any) return 0;
    const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

constexpr int kRecentBits = 13;  // a cache of 8192 points stays in the L2 cache

// Ids through a small cache keyed by a point's exact bits (the corners of a triangle soup come
// back within a few triangles or a row of them) and a radix sort of the keys of the points it
// misses, numbered densely in one word each. That needs every rounded coordinate of them to be
// an integer below 2^53 in size (so offsets from the smallest are exact) and each axis to span
// fewer than 2^21 values, as for any mesh not far from the origin against its own size; returns
// false, with `ids` undefined, when they do not fit.
bool weldBySort(const float* p, std::size_t vertex_count, double k, std::vector<uint32_t>& ids, uint32_t& count) {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    constexpr int kAxisBits = 21;
    struct Recent {
        uint32_t bits[3];
        uint32_t miss;
    };
    std::vector<Recent> recent(std::size_t{1} << kRecentBits, Recent{{0, 0, 0}, kEmpty});
    std::vector<uint32_t> missPoint;  // miss -> vertex
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t v = 0; v < vertex_count; ++v) {
        const float* q = p + 3 * v;
        if (!finiteVertex(q)) {
            ids[v] = kEmpty;
            continue;
        }
        const uint32_t exact[3] = {std::bit_cast<uint32_t>(q[0]), std::bit_cast<uint32_t>(q[1]),
                                   std::bit_cast<uint32_t>(q[2])};
        const uint32_t spread = exact[0] * 0x9E3779B1u ^ exact[1] * 0x85EBCA77u ^ exact[2] * 0xC2B2AE3Du;
        Recent& slot = recent[spread >> (32 - kRecentBits)];
        if (slot.miss == kEmpty || slot.bits[0] != exact[0] || slot.bits[1] != exact[1] || slot.bits[2] != exact[2]) {
            slot = Recent{{exact[0], exact[1], exact[2]}, static_cast<uint32_t>(missPoint.size())};
            missPoint.push_back(static_cast<uint32_t>(v));
            for (int a = 0; a < 3; ++a) {
                const double key = roundHalfUp(q[a] * k) + 0.0;
                lo[a] = std::min(lo[a], key);
                hi[a] = std::max(hi[a], key);
            }
        }
        ids[v] = slot.miss;
    }
    uint64_t span[3] = {1, 1, 1};
    for (int a = 0; a < 3 && !missPoint.empty(); ++a) {
        if (!(lo[a] > -kExact && hi[a] < kExact && hi[a] - lo[a] < double(uint64_t{1} << kAxisBits))) return false;
        span[a] = static_cast<uint64_t>(hi[a] - lo[a]) + 1;
    }
    std::vector<uint64_t> keys(missPoint.size());
    for (std::size_t m = 0; m < missPoint.size(); ++m) {
        const float* q = p + std::size_t{3} * missPoint[m];
        uint64_t key = 0;
        for (int a = 0; a < 3; ++a) key = key * span[a] + static_cast<uint64_t>(roundHalfUp(q[a] * k) + 0.0 - lo[a]);
        keys[m] = key;
    }
    const uint64_t top = span[0] * span[1] * span[2] - 1;
    int bits = 1;
    while (bits < 64 && (top >> bits) != 0) ++bits;
    const std::vector<uint32_t> first = firstOfEqualKeys(keys, {}, bits);
    // Ids in order of first appearance: a key's first vertex is its first miss's point.
    std::vector<uint32_t> idOfMiss(missPoint.size(), kEmpty);
    count = 0;
    for (std::size_t v = 0; v < vertex_count; ++v) {
        const uint32_t m = ids[v];
        if (m == kEmpty) {
            ids[v] = count++;
            continue;
        }
        const uint32_t head = first[m];
        if (idOfMiss[head] == kEmpty) idOfMiss[head] = count++;
        ids[v] = idOfMiss[head];
    }
    return true;
}

}  // namespace

double weldScale(double box_diagonal) { return 1.0 / std::max(box_diagonal * 1e-6, 1e-9); }

uint32_t weldPositions(std::span<const float> positions, std::size_t vertex_count,
                       std::vector<uint32_t>& ids) {
    ids.assign(vertex_count, 0);
    const float* p = positions.data();
    const double k = weldScale(finiteBoxDiagonal(p, vertex_count));

    // A probe of a large table per vertex misses the caches; a sort of packed keys does not.
    uint32_t count = 0;
    if (weldBySort(p, vertex_count, k, ids, count)) return count;
    std::size_t slots = 16;
    while (slots < vertex_count * 2) slots <<= 1;
    const std::size_t mask = slots - 1;
    std::vector<uint32_t> table(slots, kEmpty);
    std::vector<double> keys;  // 3 per id; ids of non-finite vertices keep NaN keys
    keys.reserve(std::min<std::size_t>(vertex_count, std::size_t{1} << 20) * 3);

    uint32_t next_id = 0;
    for (std::size_t v = 0; v < vertex_count; ++v, p += 3) {
        if (!finiteVertex(p)) {
            keys.insert(keys.end(), 3, NAN);
            ids[v] = next_id++;
            continue;
        }
        const double key[3] = {roundHalfUp(p[0] * k) + 0.0, roundHalfUp(p[1] * k) + 0.0,
                               roundHalfUp(p[2] * k) + 0.0};
        std::size_t slot = hashKey3(key) & mask;
        while (true) {
            const uint32_t id = table[slot];
            if (id == kEmpty) {
                table[slot] = next_id;
                keys.insert(keys.end(), key, key + 3);
                ids[v] = next_id++;
                break;
            }
            const double* other = keys.data() + std::size_t{3} * id;
            if (other[0] == key[0] && other[1] == key[1] && other[2] == key[2]) {
                ids[v] = id;
                break;
            }
            slot = (slot + 1) & mask;
        }
    }
    return next_id;
}

}  // namespace kestrune::kernel
