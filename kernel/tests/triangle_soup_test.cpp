/*
 * Checks how mesh records become one flat soup of world-space triangles, nine floats each. Records
 * with and without an index go in together, and the expected corners are worked out by hand. Small
 * whole numbers keep the float results exact, so whole vectors can be compared for equality.
 */
#include "kernel/triangle_soup.hpp"

#include <gtest/gtest.h>

namespace kestrune::kernel {
namespace {

constexpr std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(TriangleSoup, TransformsCornersByColumnMajorMatricesInRecordOrder) {
    // Quarter turn about Z (x -> y, y -> -x), scale 2, then translation (10, 20, 30).
    const std::array<double, 16> turn = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
    const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    const std::vector<uint32_t> idx = {0, 1, 2, 0, 2, 3};
    // Non-indexed: 2 whole triangles, the trailing partial one (4 floats) is ignored.
    const std::vector<float> loose = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                      5, 5, 5, 6};
    // Without an index, each nine floats form a triangle.
    const MeshRecord records[] = {{quad, idx, turn}, {loose, std::nullopt, kIdentity}};

    const std::vector<float> soup = buildTriangleSoup(records);
    // (x, y, z) -> (10 - 2y, 20 + 2x, 30 + 2z)
    const std::vector<float> quad_world = {10, 20, 30, 10, 22, 30, 8, 22, 30,
                                           10, 20, 30, 8, 22, 30, 8, 20, 32};
    ASSERT_EQ(soup.size(), 4u * 9);
    // For example, corner (1, 1, 0) becomes (10 - 2, 20 + 2, 30) = (8, 22, 30).
    EXPECT_EQ(std::vector<float>(soup.begin(), soup.begin() + 18), quad_world);
    EXPECT_EQ(std::vector<float>(soup.begin() + 18, soup.end()),
              std::vector<float>(loose.begin(), loose.begin() + 18));
}

TEST(TriangleSoup, LeavesOutTrianglesWithIndicesBeyondTheVertices) {
    const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Three vertices allow indices 0 to 2, so the 3 removes the whole middle triangle. Its
    // neighbours keep their order and winding.
    const std::vector<uint32_t> idx = {0, 1, 2, 0, 3, 2, 2, 1, 0};
    const MeshRecord records[] = {{tri, idx, kIdentity}};
    const std::vector<float> soup = buildTriangleSoup(records);
    const std::vector<float> kept = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(soup, kept);
}

}  // namespace
}  // namespace kestrune::kernel
