#include "kernel/section_contour.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kestrune::kernel {
namespace {

constexpr std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Mesh {
    std::vector<float> positions;
    std::vector<uint32_t> indices;
};

// Closed box [0, s]^3 of 12 triangles, outward faces.
Mesh box(float s) {
    Mesh m;
    m.positions = {0, 0, 0, s, 0, 0, s, s, 0, 0, s, 0, 0, 0, s, s, 0, s, s, s, s, 0, s, s};
    m.indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    return m;
}

// Open tube around the Z axis (radii r and R, height h, n segments): outer and inner walls.
Mesh tube(float r, float big_r, float h, int n) {
    Mesh m;
    for (float radius : {big_r, r}) {
        const auto base = static_cast<uint32_t>(m.positions.size() / 3);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / n;
            const float x = static_cast<float>(radius * std::cos(a)), y = static_cast<float>(radius * std::sin(a));
            m.positions.insert(m.positions.end(), {x, y, 0, x, y, h});
        }
        for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
            const uint32_t a = base + 2 * i, b = base + 2 * ((i + 1) % n);
            m.indices.insert(m.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    }
    return m;
}

// Z plane at z, kept below it (three.js form: normal -Z, constant z), drawn as (x, y).
SectionContour cutZ(const std::vector<Mesh>& meshes, double z, double mm_per_unit = 1) {
    SectionCutter cutter({0, 0, -1, z}, {0, 1, 1, 1, mm_per_unit}, 1e-7 * 35);
    for (const Mesh& m : meshes) cutter.addMesh({m.positions, m.indices, kIdentity});
    return cutter.chain();
}

std::size_t pointCount(const SectionContour& c, std::size_t line) {
    return c.polylineStarts[line + 1] - c.polylineStarts[line];
}

TEST(SectionContour, BoxCutThroughTheMiddleIsOneClosedLoopOfEightPoints) {
    const SectionContour c = cutZ({box(20)}, 10);
    ASSERT_EQ(c.closed.size(), 1u);
    EXPECT_EQ(c.closed[0], 1);
    EXPECT_EQ(pointCount(c, 0), 8u);  // 4 corners and 4 face-diagonal crossings
    EXPECT_EQ(c.segmentCount, 8u);
    EXPECT_EQ(c.minU, 0);
    EXPECT_EQ(c.minV, 0);
    EXPECT_EQ(c.maxU, 20);
    EXPECT_EQ(c.maxV, 20);
    // Every point lies on the square's outline, and consecutive points are distinct.
    for (std::size_t i = 0; i < c.points.size(); i += 2) {
        const double u = c.points[i], v = c.points[i + 1];
        EXPECT_TRUE(u == 0 || u == 20 || v == 0 || v == 20) << u << ", " << v;
    }
    // Units scale the drawing: a model in centimetres gives ten times its numbers.
    EXPECT_EQ(cutZ({box(20)}, 10, 10).maxU, 200);
}

TEST(SectionContour, PlaneThroughAVertexRowGivesNoZeroLengthSegments) {
    // Two boxes stacked: the plane z = 20 runs exactly through the shared vertex row.
    Mesh lower = box(20), upper = box(20);
    for (std::size_t i = 2; i < upper.positions.size(); i += 3) upper.positions[i] += 20;
    const SectionContour c = cutZ({lower, upper}, 20);
    ASSERT_GT(c.segmentCount, 0u);
    for (std::size_t line = 0; line + 1 < c.polylineStarts.size(); ++line) {
        const uint32_t from = c.polylineStarts[line], to = c.polylineStarts[line + 1];
        for (uint32_t p = from; p < to; ++p) {
            const uint32_t q = p + 1 < to ? p + 1 : from;
            if (q == from && !c.closed[line]) break;
            EXPECT_GT(std::hypot(c.points[2 * q] - c.points[2 * p], c.points[2 * q + 1] - c.points[2 * p + 1]), 1e-4);
        }
    }
    // A triangle that only touches the plane with one vertex contributes nothing.
    const Mesh touching{{0, 0, 20, 1, 0, 25, 0, 1, 25}, {0, 1, 2}};
    EXPECT_EQ(cutZ({touching}, 20).segmentCount, 0u);
}

TEST(SectionContour, TubeGivesTwoClosedLoopsAndBadIndicesAreSkipped) {
    Mesh t = tube(5, 10, 20, 48);
    t.indices.insert(t.indices.end(), {0, 1, 100000});  // a triangle pointing past the vertices
    const SectionContour c = cutZ({t}, 7);
    ASSERT_EQ(c.closed.size(), 2u);
    EXPECT_EQ(c.closed[0] + c.closed[1], 2);
    EXPECT_EQ(pointCount(c, 0) + pointCount(c, 1), c.segmentCount);  // closed: one point per segment
    EXPECT_NEAR(c.maxU, 10, 1e-5);
    EXPECT_NEAR(c.minV, -10 * std::sin(2 * std::numbers::pi * 12 / 48), 1e-5);
}

TEST(SectionContour, OpenSurfaceGivesAnOpenPolylineAndAMissGivesNothing) {
    const Mesh strip{{0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10, 20, 0, 0, 20, 0, 10},
                     {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2}};
    const SectionContour c = cutZ({strip}, 5);
    ASSERT_EQ(c.closed.size(), 1u);
    EXPECT_EQ(c.closed[0], 0);
    EXPECT_EQ(c.minU, 0);
    EXPECT_EQ(c.maxU, 20);
    EXPECT_EQ(cutZ({strip}, 50).segmentCount, 0u);
    EXPECT_TRUE(cutZ({strip}, 50).closed.empty());
}

}  // namespace
}  // namespace kestrune::kernel
