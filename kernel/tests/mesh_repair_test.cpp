/*
 * Drives repairMesh through a table of small meshes and compares its report, triangle count and
 * geometry with what each case expects. A case's builder makes a Mesh, repair() lends it to the
 * kernel as spans, and the CaseTable test checks the counters first, then closedness and winding,
 * then the case's own callback. Many meshes start as the unit cube and are damaged by index, so
 * the order of kCubeTris matters: changing it changes which triangle a case removes or reverses.
 * Geometry is compared by position, or by position and UV, never by vertex number.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <tuple>

#include "kernel/mesh_repair.hpp"

namespace kestrune::kernel {
namespace {

// Owns the arrays that repair() lends out as spans, so it has to outlive the repairMesh call. An
// empty optional means the attribute is absent, which is not the same as a present but empty
// vector.
struct Mesh {
    std::vector<float> positions;
    std::optional<std::vector<uint32_t>> indices;
    std::optional<std::vector<float>> uvs;
    std::optional<std::vector<uint32_t>> groups;
};

RepairOutput repair(const Mesh& m) {
    // The optional inputs start out absent and a span is set only where the mesh has that array,
    // because dereferencing an empty optional is undefined.
    RepairInput in{m.positions, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    if (m.indices) in.indices = std::span<const uint32_t>(*m.indices);
    if (m.uvs) in.uvs = std::span<const float>(*m.uvs);
    if (m.groups) in.groups = std::span<const uint32_t>(*m.groups);
    return repairMesh(in);
}

// Unit cube corners and its 12 outward triangles (two per face, faces -x +x -y +y -z +z).
const std::array<float, 24> kCorners = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
// Triangle t takes entries 3t to 3t + 2, and face f takes 6f to 6f + 5. Both triangles of a face
// start at the same corner and share the diagonal from it, so the sixth entry is the only corner
// that the second triangle adds; texturedCube relies on this.
const std::array<uint32_t, 36> kCubeTris = {0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5, 0, 1, 5, 0, 5, 4,
                                            3, 7, 6, 3, 6, 2, 0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7};

Mesh cube() {
    return {{kCorners.begin(), kCorners.end()}, std::vector<uint32_t>(kCubeTris.begin(), kCubeTris.end()), {}, {}};
}

// Without indices, every three positions in a row form a triangle. The 36 corners are exact copies
// of 8 points, which is why the soup case expects 36 - 8 = 28 welded vertices.
Mesh soupCube() {
    std::vector<float> soup;
    for (uint32_t v : kCubeTris) soup.insert(soup.end(), kCorners.begin() + 3 * v, kCorners.begin() + 3 * v + 3);
    return {soup, std::nullopt, {}, {}};
}

// Swapping the last two corners turns triangle t over and keeps its first corner. The mesh must
// have indices, so this cannot be used on a soup.
void reverse(Mesh& m, std::size_t t) { std::swap((*m.indices)[3 * t + 1], (*m.indices)[3 * t + 2]); }

// Every face with its own four vertices and its own square of the texture, so the corners on
// every cube edge carry different UVs (seams).
Mesh texturedCube() {
    // Indices and UVs start as present, empty vectors because the loop inserts through the
    // optionals; groups stay absent.
    Mesh m{{}, std::vector<uint32_t>{}, std::vector<float>{}, {}};
    for (uint32_t f = 0; f < 6; ++f) {
        const uint32_t* t = kCubeTris.data() + 6 * f;
        // The four distinct corners in order around the face: face 0 has entries 0, 4, 7, 0, 7, 3,
        // which gives 0, 4, 7, 3.
        const uint32_t quad[4] = {t[0], t[1], t[2], t[5]};
        for (int k = 0; k < 4; ++k) {
            m.positions.insert(m.positions.end(), kCorners.begin() + 3 * quad[k], kCorners.begin() + 3 * quad[k] + 3);
            const float u = (k == 1 || k == 2) ? 1.0f : 0.0f, v = (k >= 2) ? 1.0f : 0.0f;
            // Each face gets a sixth of the texture's width with a margin on both sides. Face 0
            // spans u from 0.1 / 6 to 0.9 / 6 and face 1 from 1.1 / 6 to 1.9 / 6, so no two faces
            // share a UV.
            m.uvs->insert(m.uvs->end(), {(f + 0.1f + 0.8f * u) / 6.0f, 0.1f + 0.8f * v});
        }
        const uint32_t b = 4 * f;
        m.indices->insert(m.indices->end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    return m;
}

// A latitude-longitude sphere laid out like a texture: the meridian at u = 0 and u = 1 and
// the poles have one vertex per UV, so the seam's vertices share positions but not UVs. Its
// faces meet at less than the crease angle, so normals split no vertex either.
Mesh uvSphere() {
    const uint32_t rings = 16, segments = 32;
    Mesh m{{}, std::vector<uint32_t>{}, std::vector<float>{}, {}};
    for (uint32_t i = 0; i <= rings; ++i) {
        for (uint32_t j = 0; j <= segments; ++j) {
            // Taking j modulo segments gives column 32 exactly the angle of column 0. With phi at
            // 2 pi, sin would return a tiny non-zero value and the two sides of the seam would no
            // longer match exactly.
            const double theta = std::numbers::pi * i / rings, phi = 2 * std::numbers::pi * (j % segments) / segments;
            // The sine of the rounded pi is not exactly zero, so the radius is forced to 0 to put
            // all 33 vertices of a pole on one point.
            const double r = i == 0 || i == rings ? 0 : std::sin(theta);
            m.positions.insert(m.positions.end(), {static_cast<float>(r * std::cos(phi)),
                                                   static_cast<float>(std::cos(theta)),
                                                   static_cast<float>(-r * std::sin(phi))});
            m.uvs->insert(m.uvs->end(), {static_cast<float>(j) / segments, 1.0f - static_cast<float>(i) / rings});
        }
    }
    const uint32_t row = segments + 1;
    for (uint32_t i = 0; i < rings; ++i) {
        for (uint32_t j = 0; j < segments; ++j) {
            const uint32_t a = i * row + j, b = (i + 1) * row + j, c = b + 1, d = a + 1;
            // In the top band a and d are both the pole, and in the bottom band b and c are, so
            // one triangle of each quad there would have no area and is left out. That leaves 2 *
            // 32 * 16 - 64 = 960 triangles, the 2 * 32 * 15 of the case table.
            if (i > 0) m.indices->insert(m.indices->end(), {a, b, d});
            if (i + 1 < rings) m.indices->insert(m.indices->end(), {b, c, d});
        }
    }
    return m;
}

// The (position, uv) pairs the triangles' corners use.
std::set<std::array<float, 5>> cornerPairs(const std::vector<float>& p, const std::vector<float>& uv,
                                           const std::vector<uint32_t>& indices) {
    // A set ignores the order of vertices and triangles and how often a pair occurs, so two meshes
    // compare equal even if repair renumbers them. The floats must match exactly.
    std::set<std::array<float, 5>> pairs;
    for (const uint32_t v : indices) pairs.insert({p[3 * v], p[3 * v + 1], p[3 * v + 2], uv[2 * v], uv[2 * v + 1]});
    return pairs;
}

// Sums a . (b x c) over the triangles, six times the volume of the tetrahedron each one spans with
// the origin. On the outward unit cube the three faces through the origin add 0 and the other
// three add 2 each, so the result is 6 / 6 = 1; reversing every triangle gives -1.
double signedVolume(const RepairOutput& out) {
    double v = 0;
    for (std::size_t i = 0; i < out.indices.size(); i += 3) {
        const float* a = out.positions.data() + 3 * out.indices[i];
        const float* b = out.positions.data() + 3 * out.indices[i + 1];
        const float* c = out.positions.data() + 3 * out.indices[i + 2];
        v += a[0] * (double(b[1]) * c[2] - double(b[2]) * c[1]) + a[1] * (double(b[2]) * c[0] - double(b[0]) * c[2]) +
             a[2] * (double(b[0]) * c[1] - double(b[1]) * c[0]);
    }
    return v / 6;
}

// Closed and consistently wound: each directed edge between two positions is used exactly
// once and its reverse exactly once (vertices compared by position, since normals split them).
void expectWatertight(const RepairOutput& out) {
    using Point = std::tuple<float, float, float>;
    // Points are compared by exact coordinates, so even a crack of one rounding step shows up as
    // open edges.
    auto at = [&](uint32_t v) { return Point{out.positions[3 * v], out.positions[3 * v + 1], out.positions[3 * v + 2]}; };
    std::map<std::pair<Point, Point>, int> directed;
    for (std::size_t i = 0; i < out.indices.size(); i += 3) {
        for (int j = 0; j < 3; ++j) ++directed[{at(out.indices[i + j]), at(out.indices[i + (j + 1) % 3])}];
    }
    // The map holds both directions of a shared edge, so each is checked against the other. A
    // closed cube has 12 * 3 = 36 entries for its 18 edges.
    for (const auto& [edge, uses] : directed) {
        EXPECT_EQ(uses, 1) << "a directed edge is used twice: winding is inconsistent";
        const auto back = directed.find({edge.second, edge.first});
        EXPECT_TRUE(back != directed.end() && back->second == 1) << "an edge is open";
    }
}

// Counters default to zero and are compared in every case, so a row names only those it expects to
// move and still catches an unexpected repair. Designated initialisers must follow declaration
// order, so reordering these fields breaks the rows.
struct Expected {
    uint64_t welded = 0, snapped = 0, degenerate = 0, duplicates = 0, flipped = 0, filled = 0, added = 0, leftOpen = 0,
             openEdges = 0;
    std::size_t triangles = 0;
    bool closed = true;  // watertight, consistently and outwardly wound
};

// The callback also receives the input, for checks that counts cannot express. Left null, it is
// skipped.
struct Case {
    std::string name;
    std::function<Mesh()> build;
    Expected expect;
    std::function<void(const Mesh&, const RepairOutput&)> check = nullptr;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"closed cube survives unchanged", cube, {.triangles = 12},
         [](const Mesh&, const RepairOutput& out) {
             EXPECT_FALSE(out.report.changed());
             EXPECT_TRUE(out.flippedTriangles.empty());
             EXPECT_TRUE(out.filledTriangles.empty());
         }},
        {"triangle soup cube is welded to shared corners without a change of shape", soupCube,
         {.welded = 28, .triangles = 12},
         [](const Mesh&, const RepairOutput& out) { EXPECT_FALSE(out.report.changed()); }},
        {"a hairline crack is welded shut",
         [] {
             Mesh m = soupCube();
             // Vertex 35 is a copy of corner 7, so its x goes from 0 to 1e-6. It still counts
             // among the 28 welded vertices, but also as snapped, and unlike a weld of exact
             // copies this makes changed() true.
             m.positions[3 * 35] += 1e-6f;  // the last corner, well within one grid cell of its copies
             return m;
         },
         {.welded = 28, .snapped = 1, .triangles = 12},
         [](const Mesh&, const RepairOutput& out) { EXPECT_TRUE(out.report.changed()); }},
        {"cube minus a triangle is closed with one fill",
         [] {
             Mesh m = cube();
             // Entries 9 to 11 are triangle 3, one half of the +x face.
             m.indices->erase(m.indices->begin() + 9, m.indices->begin() + 12);
             return m;
         },
         {.filled = 1, .added = 1, .triangles = 12},
         [](const Mesh&, const RepairOutput& out) {
             ASSERT_EQ(out.filledTriangles.size(), 1u);
             EXPECT_TRUE(out.report.changed());
         }},
        {"cube minus a face gets one hole of two triangles",
         [] {
             Mesh m = cube();
             m.indices->erase(m.indices->begin() + 6, m.indices->begin() + 12);
             return m;
         },
         {.filled = 1, .added = 2, .triangles = 12}},
        {"one triangle wound against its neighbours is flipped",
         [] {
             Mesh m = cube();
             reverse(m, 7);
             return m;
         },
         {.flipped = 1, .triangles = 12},
         [](const Mesh&, const RepairOutput& out) { EXPECT_EQ(out.flippedTriangles.size(), 1u); }},
        {"a flipped half is re-oriented",
         [] {
             Mesh m = cube();
             // With six triangles wound each way there is no majority to follow. Turning the other
             // six would also count 6 flips and be watertight, so only the signed volume check
             // proves that the right half was turned.
             for (std::size_t t = 0; t < 6; ++t) reverse(m, t);
             return m;
         },
         {.flipped = 6, .triangles = 12},
         [](const Mesh&, const RepairOutput& out) { EXPECT_EQ(out.flippedTriangles.size(), 6u); }},
        {"an inside-out cube is turned outward",
         [] {
             Mesh m = cube();
             // The reversed cube is still closed and consistently wound, so agreement between
             // neighbours cannot reveal the error; only the sign of the volume can.
             for (std::size_t t = 0; t < 12; ++t) reverse(m, t);
             return m;
         },
         {.flipped = 12, .triangles = 12}},
        {"duplicates and degenerates are removed and counted",
         [] {
             Mesh m = cube();
             m.positions.insert(m.positions.end(), {NAN, 0, 0, 0.5f, 0, 0});  // vertex 8 not finite, 9 on an edge
             // Of the 18 triangles that go in, two count as duplicates and four as degenerate,
             // whatever made them unusable, which leaves the 12 of the cube.
             m.indices->insert(m.indices->end(), {
                 0, 7, 4,   // the first triangle wound the other way: duplicate
                 1, 2, 6,   // exact copy: duplicate
                 0, 0, 4,   // repeated corner
                 0, 9, 1,   // no area
                 0, 1, 8,   // non-finite corner
                 0, 1, 99,  // index beyond the vertices
             });
             return m;
         },
         {.welded = 1, .degenerate = 4, .duplicates = 2, .triangles = 12}},
        {"textured cube keeps its UV seams",
         texturedCube, {.triangles = 12},
         [](const Mesh& in, const RepairOutput& out) {
             EXPECT_FALSE(out.report.changed());
             ASSERT_TRUE(out.uvs.has_value());
             EXPECT_EQ(out.positions.size() / 3, 24u);
             // Every corner keeps the UV its face gave it.
             EXPECT_EQ(cornerPairs(out.positions, *out.uvs, out.indices), cornerPairs(in.positions, *in.uvs, *in.indices));
         }},
        {"the UV seam of a smooth sphere survives", uvSphere, {.triangles = 2 * 32 * 15},
         [](const Mesh& in, const RepairOutput& out) {
             EXPECT_FALSE(out.report.changed());
             ASSERT_TRUE(out.uvs.has_value());
             // The grid has 17 * 33 = 561 vertices, but the first of the top row and the last of
             // the bottom row belong to no triangle. The output is therefore compared with the 559
             // that are used.
             const std::set<uint32_t> used(in.indices->begin(), in.indices->end());
             EXPECT_EQ(out.positions.size() / 3, used.size()) << "no seam vertex merged or split";
             EXPECT_EQ(cornerPairs(out.positions, *out.uvs, out.indices), cornerPairs(in.positions, *in.uvs, *in.indices));
         }},
        {"a two-material cube keeps both groups; the fill joins its neighbours' group",
         [] {
             Mesh m = cube();
             m.groups = std::vector<uint32_t>{};
             // Even triangles get group 5 and odd ones group 2, so each face has one of both. The
             // groups run parallel to the triangles, so removing triangle 1 must also remove its
             // group entry.
             for (std::size_t t = 0; t < 12; ++t) m.groups->push_back(t % 2 == 0 ? 5u : 2u);
             m.indices->erase(m.indices->begin() + 3, m.indices->begin() + 6);  // a triangle of group 2
             m.groups->erase(m.groups->begin() + 1);
             return m;
         },
         {.filled = 1, .added = 1, .triangles = 12},
         [](const Mesh&, const RepairOutput& out) {
             // The missing triangle of group 2 borders only triangles of group 5.
             ASSERT_EQ(out.groups.size(), 2u);
             EXPECT_EQ(out.groups[0].group, 5u);
             EXPECT_EQ(out.groups[0].start, 0u);
             // Start and count are in indices, not triangles: six remaining triangles and the fill
             // make 7 * 3 = 21, and the five of group 2 make 15. Group 5 comes first, so the
             // fill's triangle number must be below 7.
             EXPECT_EQ(out.groups[0].count, 21u);
             EXPECT_EQ(out.groups[1].group, 2u);
             EXPECT_EQ(out.groups[1].start, 21u);
             EXPECT_EQ(out.groups[1].count, 15u);
             ASSERT_EQ(out.filledTriangles.size(), 1u);
             EXPECT_LT(out.filledTriangles[0], 7u);
         }},
        {"a lone triangle is not capped with its own back",
         [] { return Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::nullopt, {}, {}}; },
         {.leftOpen = 1, .openEdges = 3, .triangles = 1, .closed = false},
         [](const Mesh&, const RepairOutput& out) { EXPECT_FALSE(out.report.changed()); }},
        {"an open tube with rims of 300 edges keeps both holes and names them",
         [] {
             Mesh m{{}, std::vector<uint32_t>{}, {}, {}};
             const uint32_t n = 300;
             for (uint32_t i = 0; i < n; ++i) {
                 const double a = 2 * std::numbers::pi * i / n;
                 const auto x = static_cast<float>(std::cos(a)), z = static_cast<float>(std::sin(a));
                 m.positions.insert(m.positions.end(), {x, 0, z, x, 1, z});
                 // The last column wraps to the first, so the wall closes around the axis and only
                 // the two rims stay open, 300 edges each.
                 const uint32_t j = (i + 1) % n;
                 m.indices->insert(m.indices->end(), {2 * i, 2 * j + 1, 2 * j, 2 * i, 2 * i + 1, 2 * j + 1});
             }
             return m;
         },
         {.leftOpen = 2, .openEdges = 600, .triangles = 600, .closed = false},
         [](const Mesh&, const RepairOutput& out) {
             // Six floats per open edge, enough for two end points of three coordinates.
             EXPECT_EQ(out.openEdgePositions.size(), 600u * 6);
             EXPECT_FALSE(out.report.changed());
         }},
    };
    return table;
}

TEST(MeshRepair, CaseTable) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Mesh in = c.build();
        const RepairOutput out = repair(in);
        const RepairReport& r = out.report;
        const Expected& e = c.expect;
        EXPECT_EQ(r.weldedVertices, e.welded);
        EXPECT_EQ(r.snappedVertices, e.snapped);
        EXPECT_EQ(r.degenerateRemoved, e.degenerate);
        EXPECT_EQ(r.duplicateTrisRemoved, e.duplicates);
        EXPECT_EQ(r.flippedNormals, e.flipped);
        EXPECT_EQ(r.holesFilled, e.filled);
        EXPECT_EQ(r.addedTriangles, e.added);
        EXPECT_EQ(r.holesLeftOpen, e.leftOpen);
        EXPECT_EQ(r.openEdgesLeft, e.openEdges);
        EXPECT_EQ(out.indices.size(), 3 * e.triangles);
        EXPECT_EQ(out.normals.size(), out.positions.size());
        // Open meshes skip both checks: their rims would fail the first, and the signed volume of
        // an open surface depends on where the origin lies.
        if (e.closed) {
            expectWatertight(out);
            EXPECT_GT(signedVolume(out), 0) << "wound outward";
        }
        // Calling an empty std::function would throw. A failed ASSERT inside a callback returns
        // only from that callback, so the remaining cases still run.
        if (c.check) c.check(in, out);
    }
}

}  // namespace
}  // namespace kestrune::kernel
