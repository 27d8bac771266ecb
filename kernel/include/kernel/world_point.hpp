// World-space corners of mesh records: the affine transform of a local point by a
// column-major matrix, and the finiteness test every analysis applies before using a point.
#pragma once

#include <array>
#include <cmath>

namespace kestrune::kernel {

struct WorldPoint {
    double x, y, z;
};

// x' = m0 x + m4 y + m8 z + m12, and likewise with m1, m5, m9, m13 and m2, m6, m10, m14.
inline WorldPoint toWorld(const std::array<double, 16>& m, const float* p) {
    const double x = p[0], y = p[1], z = p[2];
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

inline bool isFinitePoint(const WorldPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Running bounding box of finite points only: one NaN or infinite coordinate must not
// stretch the box (and with it every grid built on it) to nothing or to everything.
struct FiniteBox {
    double lo[3] = {INFINITY, INFINITY, INFINITY};
    double hi[3] = {-INFINITY, -INFINITY, -INFINITY};

    bool add(const WorldPoint& p) {
        if (!isFinitePoint(p)) return false;
        const double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            if (c[a] < lo[a]) lo[a] = c[a];
            if (c[a] > hi[a]) hi[a] = c[a];
        }
        return true;
    }
    bool empty() const { return lo[0] > hi[0]; }
    // 0 for an empty box.
    double diagonal() const {
        if (empty()) return 0;
        const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

}  // namespace kestrune::kernel
