// Reference answers by testing every triangle, for checking the tree's traversal: the same
// per-triangle arithmetic as the kernel, without any tree.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kestrune::kernel::test {

struct BruteHit {
    double t = -1;
    int64_t triangle = -1;
};

// The nearest hit so far starts at max_distance, so a hit must be strictly closer than that, and
// of equal hits the lowest triangle number stays. t counts in lengths of d, so it is a distance
// only for a unit direction. Both faces of a triangle are hit, since det is tested by magnitude
// alone.
inline BruteHit bruteRaycast(const std::vector<float>& soup, const double o[3], const double d[3],
                             double max_distance) {
    BruteHit best{max_distance, -1};
    for (std::size_t tri = 0; tri < soup.size() / 9; ++tri) {
        const float* v = soup.data() + 9 * tri;
        const double e1[3] = {double(v[3]) - v[0], double(v[4]) - v[1], double(v[5]) - v[2]};
        const double e2[3] = {double(v[6]) - v[0], double(v[7]) - v[1], double(v[8]) - v[2]};
        const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                             d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        // A determinant near zero means a ray parallel to the plane or a triangle without area;
        // dividing by it would make u, w and t meaningless.
        if (std::fabs(det) < 1e-12) continue;
        const double s[3] = {o[0] - v[0], o[1] - v[1], o[2] - v[2]};
        const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        // The small margin on u and w keeps a ray through an edge shared by two triangles from
        // slipping between them by rounding.
        if (u < -1e-6 || u > 1 + 1e-6) continue;
        const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                             s[0] * e1[1] - s[1] * e1[0]};
        const double w = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        if (w < -1e-6 || u + w > 1 + 1e-6) continue;
        const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        if (t > 1e-7 && t < best.t) best = {t, static_cast<int64_t>(tri)};
    }
    if (best.triangle < 0) best.t = -1;
    return best;
}

// Closest point by projecting onto the plane when inside, else the nearest edge point:
// a formulation independent of the kernel's Voronoi-region walk.
inline double segmentDistanceSq(const double p[3], const double a[3], const double b[3]) {
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const double len = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // A segment of zero length uses s = 0 and so measures to a. For a = (0,0,0), b = (4,0,0) and p
    // = (6,1,0), s = 24 / 16 = 1.5 is clamped to 1, leaving 2 * 2 + 1 * 1 = 5.
    double s = len > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len : 0;
    s = s < 0 ? 0 : (s > 1 ? 1 : s);
    const double dx = ap[0] - s * ab[0], dy = ap[1] - s * ab[1], dz = ap[2] - s * ab[2];
    return dx * dx + dy * dy + dz * dz;
}

// The edges are measured first, which also covers triangles without area. Distances stay squared
// until the return; an empty soup gives infinity.
inline double bruteClosest(const std::vector<float>& soup, const double p[3]) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t tri = 0; tri < soup.size() / 9; ++tri) {
        const float* v = soup.data() + 9 * tri;
        const double a[3] = {v[0], v[1], v[2]}, b[3] = {v[3], v[4], v[5]}, c[3] = {v[6], v[7], v[8]};
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        double d = std::min({segmentDistanceSq(p, a, b), segmentDistanceSq(p, b, c),
                             segmentDistanceSq(p, c, a)});
        if (nn > 0) {
            const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
            // n is not normalised, so h counts in lengths of n and the squared distance to the
            // plane is h * h * nn. For the corners (0,0,0), (2,0,0), (0,2,0), n = (0,0,4) and nn =
            // 16; p = (0.5,0.5,3) gives h = 12 / 16 = 0.75 and 0.5625 * 16 = 9.
            const double h = (ap[0] * n[0] + ap[1] * n[1] + ap[2] * n[2]) / nn;
            const double q[3] = {p[0] - h * n[0], p[1] - h * n[1], p[2] - h * n[2]};
            // Inside when q is on the inner side of all three edges.
            auto side = [&](const double* x, const double* y) {
                const double ex[3] = {y[0] - x[0], y[1] - x[1], y[2] - x[2]};
                const double xq[3] = {q[0] - x[0], q[1] - x[1], q[2] - x[2]};
                const double cr[3] = {ex[1] * xq[2] - ex[2] * xq[1], ex[2] * xq[0] - ex[0] * xq[2],
                                      ex[0] * xq[1] - ex[1] * xq[0]};
                return cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2];
            };
            if (side(a, b) >= 0 && side(b, c) >= 0 && side(c, a) >= 0) d = std::min(d, h * h * nn);
        }
        best = std::min(best, d);
    }
    return std::sqrt(best);
}

}  // namespace kestrune::kernel::test
