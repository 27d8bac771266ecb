// Closing one boundary loop: ear clipping in the loop's Newell plane for small loops, a fan
// around the centroid for large, flat-less or stalled ones.
#include <cmath>

#include "kernel/mesh_repair.hpp"

namespace kestrune::kernel {
namespace {

// Each clipped ear may test every corner left against every other, so the work can grow with the
// cube of the loop length.
constexpr std::size_t kMaxClippedLoop = 64;
constexpr double kMinNormal = 1e-10;
// Compared with cross2, which is twice the triangle's area.
constexpr double kMinEarArea = 1e-10;
// Slightly negative, so a corner lying on the edge of a candidate ear still blocks it.
constexpr double kInsideSlack = -1e-9;

struct Point2 {
    double u, w;
};

// Twice the signed area of a, b, c, positive when they turn counterclockwise: (0,0), (1,0), (0,1)
// gives 1.
double cross2(const Point2& a, const Point2& b, const Point2& c) {
    return (b.u - a.u) * (c.w - a.w) - (b.w - a.w) * (c.u - a.u);
}

// Ear clipping of the projected loop; false when no ear is left before three corners remain.
bool clipEars(std::span<const uint32_t> loop, const std::vector<Point2>& flat, std::vector<uint32_t>& out) {
    const std::size_t n = loop.size();
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = flat[i];
        const Point2& b = flat[(i + 1) % n];
        area += a.u * b.w - b.u * a.w;
    }
    // Multiplying by the winding's sign makes convex corners positive for loops of either
    // direction.
    const double sign = area >= 0 ? 1.0 : -1.0;
    std::vector<std::size_t> left(n);
    for (std::size_t i = 0; i < n; ++i) left[i] = i;
    // Each pass clips one ear or returns, so n - 3 passes are enough and the n * n bound is not
    // reached.
    for (std::size_t pass = 0; pass < n * n && left.size() > 3; ++pass) {
        bool clipped = false;
        const std::size_t m = left.size();
        for (std::size_t i = 0; i < m && !clipped; ++i) {
            const std::size_t ip = left[(i + m - 1) % m], ic = left[i], in = left[(i + 1) % m];
            const Point2 &a = flat[ip], &b = flat[ic], &c = flat[in];
            // Drops reflex and nearly straight corners, which cannot be ears.
            if (cross2(a, b, c) * sign <= kMinEarArea) continue;
            bool blocked = false;
            for (std::size_t j = 0; j < m && !blocked; ++j) {
                const std::size_t q = left[j];
                if (q == ip || q == ic || q == in) continue;
                const Point2& p = flat[q];
                blocked = cross2(a, b, p) * sign >= kInsideSlack && cross2(b, c, p) * sign >= kInsideSlack &&
                          cross2(c, a, p) * sign >= kInsideSlack;
            }
            if (blocked) continue;
            out.insert(out.end(), {loop[ip], loop[ic], loop[in]});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        // The ears clipped so far stay in out, so the caller has to clear it before using another
        // method.
        if (!clipped) return false;
    }
    if (left.size() != 3) return false;
    out.insert(out.end(), {loop[left[0]], loop[left[1]], loop[left[2]]});
    return true;
}

}  // namespace

// Writes centre only when it falls back to the fan, and only then does new_vertex appear in the
// result. A loop of fewer than 3 corners gives no triangles. Every loop entry must be a valid
// vertex of positions.
std::vector<uint32_t> triangulateHoleLoop(std::span<const uint32_t> loop, std::span<const float> positions,
                                          uint32_t new_vertex, double centre[3]) {
    const std::size_t n = loop.size();
    std::vector<uint32_t> out;
    if (n < 3) return out;
    if (n == 3) return {loop[0], loop[1], loop[2]};

    double normal[3] = {0, 0, 0};
    double mid[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = positions.data() + std::size_t{3} * loop[i];
        const float* q = positions.data() + std::size_t{3} * loop[(i + 1) % n];
        // Summing over the edges also gives a usable normal for a loop that is not quite flat. Its
        // length is twice the enclosed area: a unit square gives 2.
        normal[0] += (double(p[1]) - q[1]) * (double(p[2]) + q[2]);
        normal[1] += (double(p[2]) - q[2]) * (double(p[0]) + q[0]);
        normal[2] += (double(p[0]) - q[0]) * (double(p[1]) + q[1]);
        for (int k = 0; k < 3; ++k) mid[k] += p[k];
    }
    for (double& m : mid) m /= static_cast<double>(n);

    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (n <= kMaxClippedLoop && length > kMinNormal) {
        const double nx = normal[0] / length, ny = normal[1] / length, nz = normal[2] / length;
        // The helper axis is x unless the normal is close to x, then y, so that the cross product
        // below does not come near zero.
        const double ref[3] = {std::fabs(nx) < 0.9 ? 1.0 : 0.0, std::fabs(nx) < 0.9 ? 0.0 : 1.0, 0.0};
        double ux = ny * ref[2] - nz * ref[1], uy = nz * ref[0] - nx * ref[2], uz = nx * ref[1] - ny * ref[0];
        double ul = std::sqrt(ux * ux + uy * uy + uz * uz);
        if (ul == 0) ul = 1;
        ux /= ul;
        uy /= ul;
        uz /= ul;
        const double wx = ny * uz - nz * uy, wy = nz * ux - nx * uz, wz = nx * uy - ny * ux;
        std::vector<Point2> flat(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float* p = positions.data() + std::size_t{3} * loop[i];
            // Measuring from the centroid keeps the numbers small for a loop far from the origin.
            const double dx = p[0] - mid[0], dy = p[1] - mid[1], dz = p[2] - mid[2];
            flat[i] = {dx * ux + dy * uy + dz * uz, dx * wx + dy * wy + dz * wz};
        }
        if (clipEars(loop, flat, out)) return out;
        out.clear();
    }

    for (int k = 0; k < 3; ++k) centre[k] = mid[k];
    out.reserve(3 * n);
    // One triangle for each loop edge, in the loop's own direction; the modulo closes the fan.
    for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), {loop[i], loop[(i + 1) % n], new_vertex});
    return out;
}

}  // namespace kestrune::kernel
