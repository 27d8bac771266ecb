#include "normal_reuse_grid.hpp"

#include <cmath>

namespace kestrune::kernel {
namespace {

// Two unit normals with a dot product of at least 0.9998 are at most 0.0201 apart (with the
// rounding of the stored floats); cells are wider than that.
constexpr double kCell = 0.025;
constexpr int kOffset = 64;  // cell coordinates of unit vectors lie in -41 … 40

int cellOf(double component) { return static_cast<int>(std::floor(component / kCell)) + kOffset; }

uint32_t key(int x, int y, int z) {
    return static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 8) | (static_cast<uint32_t>(z) << 16);
}

}  // namespace

void NormalReuseGrid::insert(const std::vector<float>& normals, int32_t id) {
    const float* n = normals.data() + std::size_t{3} * static_cast<std::size_t>(id);
    cells_[key(cellOf(n[0]), cellOf(n[1]), cellOf(n[2]))].push_back(id);
}

int32_t NormalReuseGrid::find(const std::vector<float>& normals, double x, double y, double z,
                              double min_dot) const {
    const int cx = cellOf(x), cy = cellOf(y), cz = cellOf(z);
    int32_t best = -1;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                const auto it = cells_.find(key(cx + dx, cy + dy, cz + dz));
                if (it == cells_.end()) continue;
                for (const int32_t id : it->second) {
                    if (id <= best) continue;
                    const float* n = normals.data() + std::size_t{3} * static_cast<std::size_t>(id);
                    if (n[0] * x + n[1] * y + n[2] * z >= min_dot) best = id;
                }
            }
        }
    }
    return best;
}

}  // namespace kestrune::kernel
