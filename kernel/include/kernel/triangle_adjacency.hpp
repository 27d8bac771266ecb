// Triangle neighbours across shared edges, and the two regions grown from a clicked triangle
// that feature recognition measures: the flat region (normals within a fixed angle of the
// seed's) and the smooth region (each step within an angle of the triangle it came from).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrune::kernel {

inline constexpr uint32_t kAdjacencyMaxTriangles = 350000;
inline constexpr uint32_t kMaxTrianglesPerEdge = 4;

// Neighbours of triangle t: neighbours[offsets[t]] .. neighbours[offsets[t + 1]] (exclusive).
struct TriangleAdjacency {
    uint32_t triCount = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> neighbours;
};

// Vertices are welded by position on a grid of max(1e-5 D, 1e-6) (D the local box diagonal,
// at least 1e-5); triangles sharing a welded edge become neighbours, at most four triangles
// recorded per edge. Triangles: index count / 3 (or vertex count / 3 without indices);
// none when there are none or more than kAdjacencyMaxTriangles.
std::optional<TriangleAdjacency> buildTriangleAdjacency(
    std::span<const float> positions, std::optional<std::span<const uint32_t>> indices);

struct FeatureRegions {
    std::vector<uint32_t> flat;    // breadth-first order, seed first
    std::vector<uint32_t> smooth;  // breadth-first order, seed first
    double minSeedDot = 1;         // smallest normal · seed normal over the smooth region
};

// Grows both regions from `seed` over the adjacency, with one unit normal per triangle
// (3 floats each). A neighbour joins the flat region when normal · seed normal >= flat_cos,
// the smooth region when normal · (normal of the triangle it is reached from) >= smooth_cos;
// each region stops at `cap` triangles.
FeatureRegions growFeatureRegions(const TriangleAdjacency& adjacency,
                                  std::span<const float> normals, uint32_t seed,
                                  double flat_cos, double smooth_cos, uint32_t cap);

}  // namespace kestrune::kernel
