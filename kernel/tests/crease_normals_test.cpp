#include "kernel/crease_normals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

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
