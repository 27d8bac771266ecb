// Small generated triangle soups (9 floats per triangle) for the kernel tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace kestrune::kernel::test {

using Soup = std::vector<float>;

inline void addTriangle(Soup& s, float ax, float ay, float az, float bx, float by, float bz,
                        float cx, float cy, float cz) {
    s.insert(s.end(), {ax, ay, az, bx, by, bz, cx, cy, cz});
}

// Triangles of random size and orientation scattered in the unit cube.
inline Soup randomSoup(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0, 1), offset(-0.08f, 0.08f);
    Soup s;
    for (int t = 0; t < count; ++t) {
        const float x = unit(rng), y = unit(rng), z = unit(rng);
        addTriangle(s, x, y, z, x + offset(rng), y + offset(rng), z + offset(rng), x + offset(rng),
                    y + offset(rng), z + offset(rng));
    }
    return s;
}

// Closed latitude-longitude sphere of radius 1 around c.
inline Soup sphere(int rings, int segments, float cx = 0, float cy = 0, float cz = 0) {
    Soup s;
    auto at = [&](int i, int j, float* p) {
        const double theta = std::numbers::pi * i / rings, phi = 2 * std::numbers::pi * j / segments;
        p[0] = cx + static_cast<float>(std::sin(theta) * std::cos(phi));
        p[1] = cy + static_cast<float>(std::cos(theta));
        p[2] = cz + static_cast<float>(std::sin(theta) * std::sin(phi));
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            float a[3], b[3], c[3], d[3];
            at(i, j, a);
            at(i + 1, j, b);
            at(i + 1, j + 1, c);
            at(i, j + 1, d);
            if (i > 0) addTriangle(s, a[0], a[1], a[2], c[0], c[1], c[2], d[0], d[1], d[2]);
            if (i + 1 < rings) addTriangle(s, a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
        }
    }
    return s;
}

// Triangles of random shape whose centroids are all exactly the origin: integer multiples
// of 1/1024 with C = -(A + B), so every sum is exact.
inline Soup sameCentroidSoup(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(-1000, 1000);
    Soup s;
    for (int t = 0; t < count; ++t) {
        int a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = coord(rng);
            b[k] = coord(rng);
        }
        const float q = 1.0f / 1024;
        addTriangle(s, a[0] * q, a[1] * q, a[2] * q, b[0] * q, b[1] * q, b[2] * q,
                    -(a[0] + b[0]) * q, -(a[1] + b[1]) * q, -(a[2] + b[2]) * q);
    }
    return s;
}

// Small triangles at x = 1.5^k: every split peels off only the farthest ones,
// so the tree runs into the depth limit with large leaves.
inline Soup geometricChain(int count) {
    Soup s;
    for (int k = 0; k < count; ++k) {
        const auto x = static_cast<float>(std::pow(1.5, k));
        const float h = x * 0.1f;
        addTriangle(s, x, -h, -h, x + h, h, 0, x, h, h);
    }
    return s;
}

// Square in the plane z = height, [-1, 1] x [-1, 1], as two triangles.
inline void addQuadAtZ(Soup& s, float height) {
    addTriangle(s, -1, -1, height, 1, -1, height, 1, 1, height);
    addTriangle(s, -1, -1, height, 1, 1, height, -1, 1, height);
}

// Closed box [x0, x1] x [y0, y1] x [z0, z1], 12 triangles.
inline Soup box(float x0, float y0, float z0, float x1, float y1, float z1) {
    const float c[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    Soup s;
    for (const auto& f : faces) {
        const float* a = c[f[0]];
        const float* b = c[f[1]];
        const float* cc = c[f[2]];
        const float* d = c[f[3]];
        addTriangle(s, a[0], a[1], a[2], b[0], b[1], b[2], cc[0], cc[1], cc[2]);
        addTriangle(s, a[0], a[1], a[2], cc[0], cc[1], cc[2], d[0], d[1], d[2]);
    }
    return s;
}

}  // namespace kestrune::kernel::test
