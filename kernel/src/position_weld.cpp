// Weld ids through an open-addressing table keyed by the rounded coordinates.
#include "kernel/position_weld.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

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

}  // namespace

double weldScale(double box_diagonal) { return 1.0 / std::max(box_diagonal * 1e-6, 1e-9); }

uint32_t weldPositions(std::span<const float> positions, std::size_t vertex_count,
                       std::vector<uint32_t>& ids) {
    ids.assign(vertex_count, 0);
    const float* p = positions.data();
    const double k = weldScale(finiteBoxDiagonal(p, vertex_count));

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
