// Triangle adjacency by welded edges and the breadth-first region growth over it.
#include "kernel/triangle_adjacency.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace kestrune::kernel {
namespace {

// Finds which triangles share an edge and grows regions of similar direction over them. Vertices
// are first welded by rounded position, so triangles that repeat a corner's coordinates still
// meet. Each edge, as a pair of welded ids, collects its triangles, and these become one flat
// neighbour array with an offset per triangle. The region growth walks that array breadth first
// from a seed, once comparing normals with the seed and once from neighbour to neighbour.
struct KeyHash {
    std::size_t operator()(const std::array<int64_t, 3>& k) const noexcept {
        // The casts to an unsigned type let negative coordinates and large products wrap with a
        // defined result.
        std::size_t h = static_cast<std::size_t>(k[0]) * 73856093u;
        h ^= static_cast<std::size_t>(k[1]) * 19349663u;
        h ^= static_cast<std::size_t>(k[2]) * 83492791u;
        return h;
    }
};

std::vector<uint32_t> weldIds(std::span<const float> positions, std::size_t vertex_count) {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i < vertex_count; ++i) {
        for (int a = 0; a < 3; ++a) {
            const float v = positions[3 * i + a];
            if (!std::isfinite(v)) continue;
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    }
    double diagonal = 0;
    // An axis without a finite value keeps lo above hi; the test then leaves the diagonal at 0
    // rather than taking infinities into it.
    if (lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]) {
        diagonal = std::hypot(double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]);
    }
    diagonal = std::max(diagonal, 1e-5);
    // The cell is a 1e-5 part of the diagonal but at least 1e-6. A diagonal of 100 gives cells of
    // 0.001, so 0.0124 rounds to 12; below a diagonal of 0.1 the lower limit applies.
    const double q = 1.0 / std::max(1e-5 * diagonal, 1e-6);
    std::unordered_map<std::array<int64_t, 3>, uint32_t, KeyHash> seen;
    seen.reserve(vertex_count);
    std::vector<uint32_t> ids(vertex_count);
    uint32_t next = 0;
    for (std::size_t i = 0; i < vertex_count; ++i) {
        std::array<int64_t, 3> key{};
        bool finite = true;
        for (int a = 0; a < 3; ++a) {
            const double v = positions[3 * i + a];
            finite = finite && std::isfinite(v);
            // llround has no defined result for NaN or infinity, so it is not called once a
            // coordinate is not finite; the key is then unused.
            key[a] = finite ? static_cast<int64_t>(std::llround(v * q)) : 0;
        }
        if (!finite) {
            ids[i] = next++;  // a vertex of its own: joins no edge of another triangle
            continue;
        }
        auto [it, added] = seen.try_emplace(key, next);
        if (added) ++next;
        ids[i] = it->second;
    }
    return ids;
}

}  // namespace

std::optional<TriangleAdjacency> buildTriangleAdjacency(
    std::span<const float> positions, std::optional<std::span<const uint32_t>> indices) {
    const std::size_t vertex_count = positions.size() / 3;
    if (vertex_count < 3) return std::nullopt;
    const std::size_t tri_count = indices ? indices->size() / 3 : vertex_count / 3;
    if (tri_count == 0 || tri_count > kAdjacencyMaxTriangles) return std::nullopt;
    const std::vector<uint32_t> ids = weldIds(positions, vertex_count);
    auto corner = [&](std::size_t t, int c) -> std::optional<uint32_t> {
        // Without indices each three vertices in a row are a triangle. An index out of range gives
        // no corner, and its triangle keeps its number but gets no neighbours.
        const std::size_t v = indices ? (*indices)[3 * t + c] : 3 * t + c;
        if (v >= vertex_count) return std::nullopt;
        return ids[v];
    };

    struct EdgeTris {
        uint32_t count = 0;
        std::array<uint32_t, kMaxTrianglesPerEdge> tris{};
    };
    std::unordered_map<uint64_t, EdgeTris> edges;
    edges.reserve(tri_count * 2);
    for (std::size_t t = 0; t < tri_count; ++t) {
        const auto a = corner(t, 0), b = corner(t, 1), c = corner(t, 2);
        if (!a || !b || !c) continue;
        const uint32_t w[3] = {*a, *b, *c};
        for (int e = 0; e < 3; ++e) {
            const uint32_t p = w[e], r = w[(e + 1) % 3];
            if (p == r) continue;
            // The smaller id goes in the upper half, so 7-3 and 3-7, the two directions in which
            // adjoining triangles may run along an edge, give one key.
            const uint64_t key = (uint64_t{std::min(p, r)} << 32) | std::max(p, r);
            EdgeTris& entry = edges[key];
            // Triangles past the limit are not recorded on this edge and do not become neighbours
            // through it.
            if (entry.count < kMaxTrianglesPerEdge) entry.tris[entry.count++] = static_cast<uint32_t>(t);
        }
    }

    TriangleAdjacency out;
    out.triCount = static_cast<uint32_t>(tri_count);
    out.offsets.assign(tri_count + 1, 0);
    for (const auto& [key, entry] : edges) {
        // On an edge with three triangles each gains two neighbours. Counts go one place up so
        // that the running sum turns them into starts: two triangles with one common edge give
        // offsets 0, 1, 2.
        for (uint32_t i = 0; i < entry.count; ++i) out.offsets[entry.tris[i] + 1] += entry.count - 1;
    }
    for (std::size_t t = 0; t < tri_count; ++t) out.offsets[t + 1] += out.offsets[t];
    out.neighbours.resize(out.offsets[tri_count]);
    // Write positions, one per triangle, advanced as its slice fills; offsets itself must stay as
    // it is for the readers.
    std::vector<uint32_t> fill(out.offsets.begin(), out.offsets.end() - 1);
    for (const auto& [key, entry] : edges) {
        for (uint32_t i = 0; i < entry.count; ++i) {
            for (uint32_t j = 0; j < entry.count; ++j) {
                if (i != j) out.neighbours[fill[entry.tris[i]]++] = entry.tris[j];
            }
        }
    }
    return out;
}

FeatureRegions growFeatureRegions(const TriangleAdjacency& adjacency,
                                  std::span<const float> normals, uint32_t seed,
                                  double flat_cos, double smooth_cos, uint32_t cap) {
    FeatureRegions out;
    // Normals are one per triangle, three floats each; too few of them, or a seed out of range,
    // gives the empty result.
    if (seed >= adjacency.triCount || normals.size() < std::size_t{3} * adjacency.triCount) return out;
    auto dot = [&](uint32_t s, uint32_t t) {
        return double(normals[3 * s]) * normals[3 * t] + double(normals[3 * s + 1]) * normals[3 * t + 1] +
               double(normals[3 * s + 2]) * normals[3 * t + 2];
    };
    // accept(from, to): whether `to`, reached from `from`, joins the region.
    auto grow = [&](std::vector<uint32_t>& region, auto accept) {
        std::vector<uint8_t> visited(adjacency.triCount, 0);
        std::deque<uint32_t> queue{seed};
        visited[seed] = 1;
        region.push_back(seed);
        while (!queue.empty() && region.size() < cap) {
            const uint32_t t = queue.front();
            queue.pop_front();
            for (uint32_t k = adjacency.offsets[t]; k < adjacency.offsets[t + 1] && region.size() < cap; ++k) {
                const uint32_t n = adjacency.neighbours[k];
                // A refused triangle is not marked, so it can still join from another neighbour.
                // One that joins is marked at once, so a triangle listed twice is added once.
                if (visited[n] || !accept(t, n)) continue;
                visited[n] = 1;
                region.push_back(n);
                queue.push_back(n);
            }
        }
    };
    grow(out.flat, [&](uint32_t, uint32_t n) { return dot(n, seed) >= flat_cos; });
    // Comparing with the previous triangle lets the region follow a curve. On a strip turning 10
    // degrees per facet with both limits at cos 15, flat stops after the first neighbour while
    // smooth runs on.
    grow(out.smooth, [&](uint32_t from, uint32_t n) { return dot(n, from) >= smooth_cos; });
    // The smallest dot product with the seed tells how far the smooth region has turned away from
    // it.
    for (const uint32_t t : out.smooth) out.minSeedDot = std::min(out.minSeedDot, dot(t, seed));
    return out;
}

}  // namespace kestrune::kernel
