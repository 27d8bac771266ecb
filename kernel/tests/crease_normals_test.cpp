#include "kernel/crease_normals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "crease_reference.hpp"

namespace kestrune::kernel {
namespace {

using Vec = std::array<double, 3>;

Vec normalized(Vec v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

Vec normalAt(const CreaseOutput& out, std::size_t corner) {
    const float* n = out.normals.data() + 3 * out.indices[corner];
    return {n[0], n[1], n[2]};
}

CreaseOutput rebuild(std::span<const float> positions, std::span<const uint32_t> indices,
                     std::optional<std::span<const float>> uvs = std::nullopt,
                     std::optional<std::span<const float>> colors = std::nullopt,
                     bool already_welded = false) {
    CreaseInput in;
    in.positions = positions;
    in.indices = indices;
    in.uvs = uvs;
    in.colors = colors;
    in.positionsAlreadyWelded = already_welded;
    return rebuildCreaseNormals(in);
}

void expectNear(const Vec& got, const Vec& want) {
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], 1e-6) << "component " << a;
}

// Two triangles sharing the edge (0,0,0)-(0,1,0); their face normals differ by fold_deg.
// Vertices 0, 1 are the shared edge, 2 and 3 the wing tips.
struct Fold {
    std::vector<float> positions;
    std::vector<uint32_t> indices = {0, 1, 2, 0, 3, 1};
    Vec n1{0, 0, -1}, n2;

    explicit Fold(double fold_deg) {
        const double f = fold_deg * std::numbers::pi / 180;
        positions = {0, 0, 0, 0, 1, 0, 1, 0.5f, 0,
                     static_cast<float>(-std::cos(f)), 0.5f, static_cast<float>(std::sin(f))};
        n2 = {-std::sin(f), 0, -std::cos(f)};
    }
    Vec bisector() const { return normalized({n1[0] + n2[0], 0, n1[2] + n2[2]}); }
};

TEST(CreaseNormals, FoldsSharperThanTheCreaseAngleSplitSharedVertices) {
    const Fold fold(90);
    const CreaseOutput out = rebuild(fold.positions, fold.indices);
    EXPECT_EQ(out.normals.size(), 6u * 3);
    EXPECT_EQ(out.positions.size(), 6u * 3);
    for (std::size_t c = 0; c < 6; ++c) expectNear(normalAt(out, c), c < 3 ? fold.n1 : fold.n2);
    EXPECT_NE(out.indices[0], out.indices[3]);  // the shared vertex 0 is split in two
}

TEST(CreaseNormals, GentleFoldsShareOneSmoothedNormalPerVertex) {
    const Fold fold(30);
    const CreaseOutput out = rebuild(fold.positions, fold.indices);
    EXPECT_EQ(out.normals.size(), 4u * 3);
    // Equal corner angles at the shared vertices: the weighted sum is the bisector.
    EXPECT_EQ(out.indices[0], out.indices[3]);
    EXPECT_EQ(out.indices[1], out.indices[5]);
    expectNear(normalAt(out, 0), fold.bisector());
    expectNear(normalAt(out, 1), fold.bisector());
    expectNear(normalAt(out, 2), fold.n1);  // wing tips keep their face normal
    expectNear(normalAt(out, 4), fold.n2);
}

// The fold with its shared edge duplicated, as at a UV seam: vertices 0-2 are the first
// triangle, 3-5 the second (3, 4 at the places of 0, 1). Shared corners: 0, 1, 3, 5.
struct SeamedFold : Fold {
    explicit SeamedFold(double fold_deg) : Fold(fold_deg) {
        const std::vector<float> single = positions;
        positions.assign(single.begin(), single.begin() + 9);
        positions.insert(positions.end(), single.begin(), single.begin() + 6);
        positions.insert(positions.end(), single.begin() + 9, single.end());
        indices = {0, 1, 2, 3, 5, 4};
    }
};

// Welding lets the faces smooth across the seam, but the input vertices stay apart;
// without welding each side stays flat.
TEST(CreaseNormals, SeamVerticesStaySeparateWithConsistentNormals) {
    const SeamedFold fold(30);
    const std::vector<float> uvs = {0, 0, 0, 1, 1, 0.5f, 2, 0, 2, 1, 3, 0.5f};

    const CreaseOutput welded = rebuild(fold.positions, fold.indices, uvs);
    EXPECT_EQ(welded.normals.size(), 6u * 3);
    ASSERT_TRUE(welded.uvs);
    for (std::size_t c : {0, 1, 3, 5}) expectNear(normalAt(welded, c), fold.bisector());
    for (std::size_t c = 0; c < 6; ++c) {
        const uint32_t o = welded.indices[c], v = fold.indices[c];
        EXPECT_EQ(welded.uvs->at(2 * o), uvs[2 * v]);
        EXPECT_EQ(welded.uvs->at(2 * o + 1), uvs[2 * v + 1]);
    }

    const CreaseOutput flat = rebuild(fold.positions, fold.indices, uvs, std::nullopt, true);
    for (std::size_t c = 0; c < 6; ++c) expectNear(normalAt(flat, c), c < 3 ? fold.n1 : fold.n2);
}

TEST(CreaseNormals, SeamedCubeKeepsItsVerticesWithFlatNormals) {
    const float corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    const Vec face_normal[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
    std::vector<float> positions, uvs, colors;
    std::vector<uint32_t> indices;
    for (int f = 0; f < 6; ++f) {
        const auto base = static_cast<uint32_t>(positions.size() / 3);
        for (int k = 0; k < 4; ++k) {
            positions.insert(positions.end(), corner[faces[f][k]], corner[faces[f][k]] + 3);
            uvs.insert(uvs.end(), {float(k == 1 || k == 2), float(k >= 2)});
            colors.insert(colors.end(), {f / 6.0f, k / 4.0f, 0.5f});
        }
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }

    const CreaseOutput out = rebuild(positions, indices, uvs, colors);
    EXPECT_EQ(out.positions.size(), 24u * 3);
    ASSERT_TRUE(out.uvs && out.colors);
    for (std::size_t c = 0; c < indices.size(); ++c) {
        expectNear(normalAt(out, c), face_normal[c / 6]);
        const uint32_t o = out.indices[c], v = indices[c];
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(out.positions[3 * o + a], positions[3 * v + a]);
            EXPECT_EQ(out.colors->at(3 * o + a), colors[3 * v + a]);
        }
        EXPECT_EQ(out.uvs->at(2 * o), uvs[2 * v]);
    }
}

TEST(CreaseNormals, InvalidFacesGetUpNormalsAndSpareTheirNeighbours) {
    const Fold fold(30);
    // A triangle past the vertices and a degenerate one next to a valid triangle.
    const std::vector<uint32_t> indices = {0, 1, 2, 0, 1, 99, 0, 0, 1};
    const CreaseOutput out = rebuild(fold.positions, indices);
    ASSERT_EQ(out.indices.size(), 9u);
    for (std::size_t c = 0; c < 3; ++c) expectNear(normalAt(out, c), fold.n1);
    for (std::size_t c = 3; c < 9; ++c) expectNear(normalAt(out, c), {0, 1, 0});
    // The out-of-range corner takes vertex 0's position.
    const uint32_t o = out.indices[5];
    EXPECT_EQ(out.positions[3 * o], 0);
    EXPECT_EQ(out.positions[3 * o + 1], 0);
}

TEST(CreaseNormals, ShortAttributesAndEmptyInput) {
    const Fold fold(90);
    const std::vector<float> short_uvs(7, 0.5f), colors(12, 0.25f);
    const CreaseOutput out = rebuild(fold.positions, fold.indices, short_uvs, colors);
    EXPECT_FALSE(out.uvs);
    ASSERT_TRUE(out.colors);
    EXPECT_EQ(out.colors->size(), out.positions.size());

    const CreaseOutput empty = rebuild({}, fold.indices, short_uvs);
    EXPECT_TRUE(empty.positions.empty() && empty.normals.empty() && empty.indices.empty());
    ASSERT_TRUE(empty.uvs);  // given, so present and empty
    EXPECT_TRUE(empty.uvs->empty());
    EXPECT_FALSE(empty.colors);
    EXPECT_TRUE(rebuild(fold.positions, {}).normals.empty());
}

// One NaN vertex must neither stop the welding of the rest nor weld everything into one
// vertex (every key NaN), which would smooth unrelated faces together.
TEST(CreaseNormals, NonFiniteVertexLeavesTheWeldingOfTheRestAlone) {
    const SeamedFold fold(30);
    std::vector<float> positions = fold.positions;
    for (std::size_t i = 0; i < 9; ++i) positions.push_back(fold.positions[i] + (i % 3 == 2 ? 5.0f : 0.0f));
    positions.insert(positions.end(), {NAN, 0, 0});
    std::vector<uint32_t> indices = fold.indices;
    indices.insert(indices.end(), {6, 7, 8});

    const CreaseOutput out = rebuild(positions, indices);
    for (std::size_t c : {0, 1, 3, 5}) expectNear(normalAt(out, c), fold.bisector());
    for (std::size_t c = 6; c < 9; ++c) expectNear(normalAt(out, c), fold.n1);  // apart: flat
}

}  // namespace
}  // namespace kestrune::kernel

namespace kestrune::kernel {
namespace {

// `count` triangles around vertex 0 (the apex at the origin) whose rim lies on the circle of
// radius 1 at height -h: a cone, or with h = 0 a flat disc. Every triangle has the apex as
// its first corner and shares the rim vertices with its neighbours.
struct Cone {
    std::vector<float> positions = {0, 0, 0};
    std::vector<uint32_t> indices;
    Cone(uint32_t count, float h) {
        for (uint32_t k = 0; k < count; ++k) {
            const double a = 2 * std::numbers::pi * k / count;
            positions.insert(positions.end(), {float(std::cos(a)), float(std::sin(a)), -h});
            indices.insert(indices.end(), {0, 1 + k, 1 + (k + 1) % count});
        }
    }
};

// Face normals of the cone, and the smoothed apex normal expected for corner k: the
// angle-weighted sum over every face within the crease angle of face k.
Vec expectedApexNormal(const Cone& cone, std::size_t k) {
    const std::size_t count = cone.indices.size() / 3;
    auto faceNormal = [&](std::size_t t) {
        const float* b = cone.positions.data() + 3 * cone.indices[3 * t + 1];
        const float* c = cone.positions.data() + 3 * cone.indices[3 * t + 2];
        return normalized({double(b[1]) * c[2] - double(b[2]) * c[1], double(b[2]) * c[0] - double(b[0]) * c[2],
                           double(b[0]) * c[1] - double(b[1]) * c[0]});
    };
    const Vec own = faceNormal(k);
    Vec sum{0, 0, 0};
    const double limit = std::cos(42 * std::numbers::pi / 180);
    for (std::size_t t = 0; t < count; ++t) {
        const Vec n = faceNormal(t);
        if (own[0] * n[0] + own[1] * n[1] + own[2] * n[2] < limit) continue;
        for (int a = 0; a < 3; ++a) sum[a] += n[a];  // equal apex angles: equal weights
    }
    return normalized(sum);
}

double degreesBetween(const Vec& a, const Vec& b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::clamp(dot, -1.0, 1.0)) * 180 / std::numbers::pi;
}

// Random triangles that all share vertex 0: face normals all over the sphere, so the apex has
// thousands of corners and hundreds of distinct smoothed normals.
TEST(CreaseNormals, HighValenceVertexMatchesThePairwiseRules) {
    std::vector<float> positions = {0, 0, 0};
    std::vector<uint32_t> indices;
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24) * 2 - 1;
    };
    for (uint32_t t = 0; t < 3000; ++t) {
        const auto b = static_cast<uint32_t>(positions.size() / 3);
        for (int i = 0; i < 6; ++i) positions.push_back(next());
        indices.insert(indices.end(), {0, b, b + 1});
    }
    const CreaseOutput out = rebuild(positions, indices, std::nullopt, std::nullopt, true);
    const test::ReferenceCrease want = test::referenceCrease(positions, indices);
    ASSERT_EQ(out.normals.size(), want.normals.size());
    EXPECT_EQ(out.indices, want.indices);
    for (std::size_t i = 0; i < want.normals.size(); ++i) EXPECT_NEAR(out.normals[i], want.normals[i], 1e-6);
    EXPECT_GT(out.normals.size() / 3, 2 * 3000u + 100);  // the apex got many output vertices
}

// The shape that froze the window: tens of thousands of faces around one vertex. A wide cone
// (faces 60° off the axis) smooths each apex corner over the arc of faces within 42°; a
// narrow one (15°) and a flat disc give every apex corner one shared normal.
TEST(CreaseNormals, ConesOfManyFacesAroundOneVertexSmoothTheirApex) {
    struct Case {
        float height;
        std::size_t apex_vertices_at_most;
    };
    const uint32_t count = 80000;
    // Face normals lie atan(height) off the axis.
    const auto height = [](double deg) { return float(std::tan(deg * std::numbers::pi / 180)); };
    for (const Case& c : {Case{height(60), count}, Case{height(15), 1}, Case{0, 1}}) {
        const Cone cone(count, c.height);
        const CreaseOutput out = rebuild(cone.positions, cone.indices);
        std::vector<uint32_t> apex;
        for (std::size_t k = 0; k < count; ++k) apex.push_back(out.indices[3 * k]);
        std::sort(apex.begin(), apex.end());
        apex.erase(std::unique(apex.begin(), apex.end()), apex.end());
        EXPECT_LE(apex.size(), c.apex_vertices_at_most) << "height " << c.height;
        for (std::size_t k = 0; k < count; k += 997) {
            // A reused output vertex may lie up to acos(0.9998) ≈ 1.15° from the corner's own.
            EXPECT_LT(degreesBetween(normalAt(out, 3 * k), expectedApexNormal(cone, k)), 1.2)
                << "height " << c.height << " corner " << k;
        }
    }
}

}  // namespace
}  // namespace kestrune::kernel
