/*
 * Checks the triangle adjacency builder and the region growing that walks its result, on meshes
 * small enough to count by hand. The first two tests build neighbour lists from welded loose
 * triangles and from an index, including input that must be refused. The third feeds such lists,
 * with normals computed here, to the region growing and checks where it stops.
 */
#include "kernel/triangle_adjacency.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrune::kernel {
namespace {

// Triangle t owns the neighbour entries from offsets[t] up to offsets[t + 1]. Going through a set
// makes size() count distinct neighbours.
std::set<uint32_t> neighboursOf(const TriangleAdjacency& a, uint32_t t) {
    return {a.neighbours.begin() + a.offsets[t], a.neighbours.begin() + a.offsets[t + 1]};
}

// A unit cube as 12 loose triangles (no index): neighbours come from welding alone.
std::vector<float> looseCube() {
    const float v[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Two consecutive triangles form a face: 0 and 1 the bottom, 2 and 3 the top. The winding
    // makes the normals point outwards.
    const int f[36] = {0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                       3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    std::vector<float> out;
    for (int i : f) out.insert(out.end(), v[i], v[i] + 3);
    return out;
}

// Unit normals, three floats per triangle, from the cross product of two edges. Triangles need
// non-zero area because the length is a divisor.
std::vector<float> normalsOf(const std::vector<float>& soup) {
    std::vector<float> n;
    for (std::size_t t = 0; t + 8 < soup.size(); t += 9) {
        const double u[3] = {soup[t + 3] - soup[t], soup[t + 4] - soup[t + 1], soup[t + 5] - soup[t + 2]};
        const double w[3] = {soup[t + 6] - soup[t], soup[t + 7] - soup[t + 1], soup[t + 8] - soup[t + 2]};
        const double c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double l = std::hypot(c[0], c[1], c[2]);
        for (double x : c) n.push_back(static_cast<float>(x / l));
    }
    return n;
}

TEST(TriangleAdjacency, WeldsLooseTrianglesIntoAClosedCube) {
    const auto soup = looseCube();
    const auto a = buildTriangleAdjacency(soup, std::nullopt);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->triCount, 12u);
    for (uint32_t t = 0; t < 12; ++t) EXPECT_EQ(neighboursOf(*a, t).size(), 3u) << t;
    EXPECT_TRUE(neighboursOf(*a, 0).count(1)) << "the two halves of a face share their diagonal";
}

TEST(TriangleAdjacency, RefusesEmptyAndOversizedMeshesAndSkipsDegenerateEdges) {
    EXPECT_FALSE(buildTriangleAdjacency(std::vector<float>{0, 0, 0, 1, 0, 0}, std::nullopt));
    const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // One triangle above the limit, with each index naming the existing vertex 0.
    const std::vector<uint32_t> many(3 * (kAdjacencyMaxTriangles + 1), 0);
    EXPECT_FALSE(buildTriangleAdjacency(tri, many));
    // A fan of six triangles over one edge: each records at most four per edge.
    std::vector<float> fan = {0, 0, 0, 1, 0, 0};
    std::vector<uint32_t> idx;
    for (uint32_t k = 0; k < 6; ++k) {
        fan.insert(fan.end(), {0.5f, std::cos(float(k)), std::sin(float(k))});
        idx.insert(idx.end(), {0, 1, 2 + k});
    }
    idx.insert(idx.end(), {0, 0, 1});  // degenerate: no edge of its own
    const auto a = buildTriangleAdjacency(fan, idx);
    ASSERT_TRUE(a);
    // Triangle 0 sees the three others recorded on the shared edge; triangle 5 comes after the
    // four places are taken.
    EXPECT_EQ(neighboursOf(*a, 0).size(), 3u);
    EXPECT_TRUE(neighboursOf(*a, 5).empty());
    EXPECT_TRUE(neighboursOf(*a, 6).empty());
}

TEST(TriangleAdjacency, RegionsStopAtCreasesAndAtTheCap) {
    const auto soup = looseCube();
    const auto a = buildTriangleAdjacency(soup, std::nullopt);
    const auto normals = normalsOf(soup);
    // cos25 is the cosine of 2.5 degrees, not of 25.
    const double cos25 = std::cos(2.5 * M_PI / 180), cos46 = std::cos(46 * M_PI / 180);
    const auto r = growFeatureRegions(*a, normals, 2, cos25, cos46, 14000);
    EXPECT_EQ(std::set<uint32_t>(r.flat.begin(), r.flat.end()), (std::set<uint32_t>{2, 3}));
    EXPECT_EQ(r.smooth.size(), 2u) << "90° edges stop the smooth region";
    EXPECT_NEAR(r.minSeedDot, 1, 1e-6);
    // A cosine limit of -1 lets every crease through, so the cap of 5 ends the growth. The bottom
    // face is at least three neighbour steps from triangle 2.
    const auto all = growFeatureRegions(*a, normals, 2, -1, -1, 5);
    EXPECT_EQ(all.flat.size(), 5u);
    EXPECT_EQ(all.smooth.size(), 5u);
    EXPECT_NEAR(all.minSeedDot, 0, 1e-6) << "the side faces are reached, the opposite one is not";
}

}  // namespace
}  // namespace kestrune::kernel
