/*
 * Checks three mesh analyses (defect edges, wall thickness and deviation from a reference) against
 * expectations in a JSON table. A table entry becomes an OwnedMesh, which keeps the numbers alive,
 * and Meshes gathers the records that the analyses read. The table tests drive their analysis in
 * small steps until step() returns false and then compare the results, while some others call
 * finish() straight away. The last two tests build their own geometry: one checks when the
 * reference soup is copied, the other that work split into shares adds up to the undivided result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "kernel/mesh_defects.hpp"
#include "kernel/mesh_deviation.hpp"
#include "kernel/wall_thickness.hpp"

namespace kestrune::kernel {
namespace {

// The same table drives the viewer's WebAssembly test (kernel-analysis.test.js).
const nlohmann::json& cases() {
    // Parsed on the first call and kept for the whole run, so references into the table stay valid
    // in the tests.
    static const nlohmann::json table = [] {
        std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / "analysis_cases.json");
        return nlohmann::json::parse(in);
    }();
    return table;
}

// Numbers, with the strings "NaN", "Infinity" and "-Infinity" the table uses for them.
std::vector<float> floats(const nlohmann::json& list) {
    std::vector<float> out;
    for (const auto& v : list) {
        if (v.is_string()) {
            // JSON has no literals for these values. Only "NaN" and a leading minus are told
            // apart; another string becomes plus infinity.
            const std::string s = v.get<std::string>();
            out.push_back(s == "NaN" ? std::numeric_limits<float>::quiet_NaN()
                          : s[0] == '-' ? -INFINITY : INFINITY);
        } else {
            out.push_back(v.get<float>());
        }
    }
    return out;
}

// Holds the storage behind a MeshRecord. The index span made by record() points into this object,
// which must therefore outlive the record.
struct OwnedMesh {
    std::vector<float> positions;
    std::optional<std::vector<uint32_t>> indices;
    std::optional<std::vector<float>> normals;
    std::array<double, 16> matrix{};

    explicit OwnedMesh(const nlohmann::json& m) : positions(floats(m["positions"])) {
        if (!m["indices"].is_null()) indices = m["indices"].get<std::vector<uint32_t>>();
        if (m.contains("normals") && !m["normals"].is_null()) normals = floats(m["normals"]);
        const auto mat = m["matrix"].get<std::vector<double>>();
        // The matrix must have at most 16 numbers, as the copy runs to the end of mat; a shorter
        // one leaves zeros behind.
        std::copy(mat.begin(), mat.end(), matrix.begin());
    }
    MeshRecord record() const {
        MeshRecord r{positions, std::nullopt, matrix};
        if (indices) r.indices = std::span<const uint32_t>(*indices);
        return r;
    }
};

// Entry i of owned, records and normals describes the same mesh. A copy of this struct would still
// hold spans into the original's vectors.
struct Meshes {
    std::vector<OwnedMesh> owned;
    std::vector<MeshRecord> records;
    std::vector<std::optional<std::span<const float>>> normals;
    explicit Meshes(const nlohmann::json& list) {
        // All meshes are stored before a span is taken, because a growing vector moves its
        // elements. Merging the two loops would break that order.
        for (const auto& m : list) owned.emplace_back(m);
        for (const auto& m : owned) {
            records.push_back(m.record());
            normals.push_back(m.normals ? std::optional<std::span<const float>>(*m.normals) : std::nullopt);
        }
    }
};

TEST(MeshDefects, SharedCasesGiveTheIndependentEdgeCounts) {
    for (const auto& c : cases()["defects"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const Meshes m(c["meshes"]);
        // Cases without their own limit run with the default one.
        const uint64_t limit = c.value("maxTriangles", kDefaultDefectTriangleLimit);
        // Small steps: the result must not depend on how the walk is cut.
        DefectFinder finder(m.records, c["diagonal"].get<double>(), limit);
        while (finder.step(2)) {
        }
        const MeshDefects d = finder.finish();
        const auto& e = c["expect"];
        EXPECT_EQ(d.openEdges, e["openEdges"].get<uint32_t>());
        EXPECT_EQ(d.nonManifoldEdges, e["nonManifoldEdges"].get<uint32_t>());
        EXPECT_EQ(d.truncated, e["truncated"].get<bool>());
        EXPECT_EQ(d.examinedTriangles, e["examinedTriangles"].get<uint64_t>());
        EXPECT_EQ(d.nonFiniteTriangles, e["nonFiniteTriangles"].get<uint64_t>());
        // Each edge is stored as two end points of three coordinates, so 2 open edges need 12
        // floats.
        EXPECT_EQ(d.openPositions.size(), 6u * d.openEdges);
        EXPECT_EQ(d.nmPositions.size(), 6u * d.nonManifoldEdges);
        for (float v : d.openPositions) EXPECT_TRUE(std::isfinite(v));
        // Skips only the region checks, which must stay last in the loop body for that reason.
        if (!e.contains("regions")) continue;
        ASSERT_EQ(d.regions.size(), e["regions"].size());
        // Regions are compared by position, so their order is part of what the table fixes.
        for (std::size_t i = 0; i < d.regions.size(); ++i) {
            const auto& want = e["regions"][i];
            const DefectRegion& r = d.regions[i];
            EXPECT_EQ(r.kind == DefectRegion::kOpen ? "open" : "nonManifold", want["kind"].get<std::string>());
            EXPECT_EQ(r.edges, want["edges"].get<uint32_t>());
            if (want.contains("length")) {
                EXPECT_NEAR(r.length, want["length"].get<double>(), 1e-6);
            }
            if (want.contains("closedLoop")) {
                EXPECT_EQ(r.closedLoop, want["closedLoop"].get<bool>());
            }
        }
    }
}

TEST(MeshDefects, EveryDefectEdgeBelongsToARegionOfItsKind) {
    // Picked by position: the third defect case must stay the one with a single non-manifold edge,
    // or the coordinates below no longer fit.
    const auto& fin = cases()["defects"][2];
    const Meshes m(fin["meshes"]);
    DefectFinder finder(m.records, 2);
    // No step() comes before this, so finish() has to do the whole walk itself.
    const MeshDefects d = finder.finish();
    // at() throws on a region number outside the list, so a bad number fails the test instead of
    // reading past the end.
    for (uint32_t r : d.openRegion) EXPECT_EQ(d.regions.at(r).kind, DefectRegion::kOpen);
    for (uint32_t r : d.nmRegion) EXPECT_EQ(d.regions.at(r).kind, DefectRegion::kNonManifold);
    // The non-manifold edge is the shared one, from (0,0,0) to (1,0,0).
    ASSERT_EQ(d.nmPositions.size(), 6u);
    EXPECT_EQ(std::vector<float>(d.nmPositions.begin(), d.nmPositions.end()),
              (std::vector<float>{0, 0, 0, 1, 0, 0}));
}

TEST(WallThickness, SharedCasesGiveTheWallAndTheEscapes) {
    for (const auto& c : cases()["thickness"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const Meshes m(c["meshes"]);
        ThicknessMapper mapper(m.records, m.normals, c["diagonal"].get<double>());
        // Results are read from the mapper right after the last step; there is no finish() here.
        while (mapper.step(7)) {
        }
        const auto& e = c["expect"];
        const double tol = e.value("tolerance", 1e-6);
        EXPECT_NEAR(mapper.minThickness(), e["minThickness"].get<double>(), tol);
        EXPECT_NEAR(mapper.constants().reference, e["maxRefThickness"].get<double>(), 1e-9);
        if (e.contains("wallVertices")) {
            const auto want = e["wallColor"].get<std::vector<double>>();
            for (const auto& rv : e["wallVertices"]) {
                // A wallVertices entry is a pair of mesh and vertex. The pair [1, 4] reads the
                // colour at floats 12 to 14 of mesh 1.
                const float* got = mapper.colors(rv[0].get<std::size_t>()).data() + 3 * rv[1].get<std::size_t>();
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-4);
            }
        }
        if (e.value("allSlate", false)) {
            const auto slate = e["slate"].get<std::vector<double>>();
            const std::vector<float>& got = mapper.colors(0);
            // Without this an empty colour list would pass, since the loop below would compare
            // nothing.
            ASSERT_FALSE(got.empty());
            for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], slate[i % 3], 1e-6);
        }
    }
}

TEST(MeshDeviation, SharedCasesGiveTheirDistancesAndSigns) {
    for (const auto& c : cases()["deviation"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const Meshes a(c["target"]);
        const std::vector<float> b = floats(c["reference"]);
        DeviationOptions o;
        o.unitToMm = c["unitToMm"].get<double>();
        o.toleranceMm = c.value("toleranceMm", 0.0);
        DeviationMapper mapper(a.records, b, o);
        while (mapper.step(5)) {
        }
        const DeviationStats& s = mapper.finish();
        const auto& e = c["expect"];
        const double tol = e["tolerance"].get<double>();
        // Only the keys that a case lists are checked.
        for (const char* key : {"minMm", "meanMm", "rmsMm", "maxMm", "scaleMaxMm", "minSignedMm",
                                "maxSignedMm", "withinTolerance"}) {
            if (!e.contains(key)) continue;
            // The last branch takes whatever key is left, now withinTolerance. A key added to the
            // list needs its own branch, or it is compared with that count.
            const double got = std::string(key) == "minMm" ? s.minMm
                              : std::string(key) == "meanMm" ? s.meanMm
                              : std::string(key) == "rmsMm" ? s.rmsMm
                              : std::string(key) == "maxMm" ? s.maxMm
                              : std::string(key) == "scaleMaxMm" ? s.scaleMaxMm
                              : std::string(key) == "minSignedMm" ? s.minSignedMm
                              : std::string(key) == "maxSignedMm" ? s.maxSignedMm
                                                                  : s.withinTolerance;
            EXPECT_NEAR(got, e[key].get<double>(), tol) << key;
        }
        if (e.contains("isSigned")) {
            EXPECT_EQ(s.isSigned, e["isSigned"].get<bool>());
        }
        if (e.contains("nonFiniteVertices")) {
            EXPECT_EQ(s.nonFiniteVertices, e["nonFiniteVertices"].get<uint64_t>());
        }
        if (e.contains("vertices")) {
            EXPECT_EQ(s.vertices, e["vertices"].get<uint64_t>());
        }
        // The bins must add up to the vertex count, so no counted vertex is dropped or binned
        // twice.
        uint64_t binned = 0;
        for (uint64_t n : s.histogram) binned += n;
        EXPECT_EQ(binned, s.vertices);
        if (e.value("allRampStart", false)) {
            const auto want = e["rampStart"].get<std::vector<double>>();
            // Signed zero sits mid-ramp; the unsigned view of a zero distance is the ramp start.
            float rgb[3];
            // The mapper's statistics are const here, so the flag is cleared on a copy.
            DeviationStats unsignedStats = s;
            unsignedStats.isSigned = false;
            deviationColor(0, unsignedStats, 0, rgb);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], want[k], 1e-6);
        }
    }
}

TEST(MeshDeviation, SignFollowsTheReferenceOrientation) {
    // The grown box turned inside out (every triangle reversed) still reads -0.2 inside.
    const auto& c = cases()["deviation"][2];
    // Depends on the third deviation case being the grown box.
    const Meshes a(c["target"]);
    std::vector<float> b = floats(c["reference"]);
    // Swaps the second and third corner, floats 3 to 5 with 6 to 8 of each nine, which reverses
    // the winding and leaves the shape alone.
    for (std::size_t t = 0; t + 9 <= b.size(); t += 9) std::swap_ranges(b.begin() + t + 3, b.begin() + t + 6, b.begin() + t + 6);
    DeviationMapper mapper(a.records, b, {});
    const DeviationStats& s = mapper.finish();
    EXPECT_TRUE(s.isSigned);
    // Maximum and minimum are both held to -0.2, so every signed distance has to lie there.
    EXPECT_NEAR(s.maxSignedMm, -0.2, 1e-5);
    EXPECT_NEAR(s.minSignedMm, -0.2, 1e-5);
}

// B's finite triangles: the soup itself (not a copy) when every corner is finite, else the
// copy without the triangles that have a NaN or infinite corner; a trailing partial triangle
// never counts.
TEST(MeshDeviation, FiniteReferenceSoupCopiesOnlyWhenATriangleMustGo) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> first = {0, 0, 0, 1, 0, 0, 0, 1, 0}, second = {2, 2, 2, 3, 2, 2, 2, 3, 2};
    const auto join = [](std::initializer_list<std::vector<float>> parts) {
        std::vector<float> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    std::vector<float> bad = first;
    // Float 4 is the y of the second corner, and float 8 of the other triangle is the z of its
    // third, so neither bad value sits in a first corner.
    bad[4] = nan;
    std::vector<float> far = second;
    far[8] = -inf;
    // This local table hides the cases() function inside the test.
    const struct {
        const char* name;
        std::vector<float> soup;
        std::vector<float> want;
        bool inPlace;
    } cases[] = {
        {"all finite", join({first, second}), join({first, second}), true},
        {"trailing partial triangle", join({first, second, {5, 5}}), join({first, second}), true},
        {"a NaN corner", join({first, bad, second}), join({first, second}), false},
        {"an infinite corner", join({far, first}), first, false},
        {"nothing finite", join({bad, far}), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> storage;
        // The result may point into storage or into the soup, so both must live as long as it is
        // read.
        const std::span<const float> got = finiteReferenceSoup(c.soup, storage);
        EXPECT_EQ(std::vector<float>(got.begin(), got.end()), c.want);
        EXPECT_EQ(std::vector<float>(got.begin(), got.end()), deviationReferenceSoup(c.soup));
        // Equal data pointers prove that nothing was copied. A trailing partial triangle only
        // shortens the span, so it still starts at the soup's first float.
        EXPECT_EQ(got.data() == c.soup.data(), c.inPlace);
        if (c.inPlace) {
            EXPECT_TRUE(storage.empty());
        }
    }
}

TEST(MeshDeviation, SharesOverATreeHandedOverGiveTheOneThreadResult) {
    // A: a wavy sheet as a triangle soup (each position repeated by up to six triangles, far
    // apart in vertex order, so cells start before a share's range) plus a NaN vertex, crossing
    // B, a closed box: signed distances on both sides.
    std::vector<float> sheet;
    const int n = 120;
    const auto at = [&](int i, int j) {
        const float x = -1.5f + 3.0f * i / n, z = -1.5f + 3.0f * j / n;
        return std::array<float, 3>{x, 0.3f * std::sin(5.0f * x) * std::cos(3.0f * z), z};
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // These are the two triangles of a grid cell, which repeat the corners (0,0) and
            // (1,1). The sheet gets 120 * 120 * 6 = 86400 vertices.
            for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}) {
                const auto p = at(i + di, j + dj);
                sheet.insert(sheet.end(), p.begin(), p.end());
            }
        }
    }
    // One vertex inside the box, the NaN vertex and one outside it.
    std::vector<float> second = {0.2f, 0.1f, 0.3f, std::numeric_limits<float>::quiet_NaN(), 0, 0, 2, 2, 2};
    constexpr std::array<double, 16> kShift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1, 0.05, 0, 1};
    const std::vector<MeshRecord> a = {{sheet, std::nullopt, kShift}, {second, std::nullopt, kShift}};
    std::vector<float> box;
    const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {2, 3, 7}, {2, 7, 6}, {1, 2, 6}, {1, 6, 5}, {0, 4, 7}, {0, 7, 3}};
    for (const auto& f : faces) {
        for (const int v : f) box.insert(box.end(), c[v], c[v] + 3);
    }
    DeviationOptions o;
    o.unitToMm = 10;
    o.toleranceMm = 2;
    DeviationMapper whole(a, box, o);
    const DeviationStats& want = whole.finish();
    // Guards the set-up: without distances of both signs and the one NaN vertex, the comparison at
    // the end would prove less than it claims.
    ASSERT_TRUE(want.isSigned);
    ASSERT_LT(want.minSignedMm, 0);
    ASSERT_GT(want.maxSignedMm, 0);
    ASSERT_EQ(want.nonFiniteVertices, 1u);

    const std::vector<float> soup = deviationReferenceSoup(box);
    const TriangleBvh built(soup);
    const uint64_t total = whole.totalVertices();
    // For a total of 86403, the cuts are 0, 1000, 43208 and 86403, giving three shares of very
    // unequal size.
    const uint64_t cuts[] = {0, 1000, total / 2 + 7, total};
    // Two shares take the cells found once; the last finds them itself and measures its range
    // in two pieces.
    const std::vector<uint32_t> cells = deviationCells(a);
    ASSERT_EQ(cells.size(), total);
    std::vector<double> joined;
    for (int k = 0; k < 3; ++k) {
        // Each share gets a tree of its own built from the same parts, because the mapper is
        // handed it by move.
        auto tree = TriangleBvh::fromParts(built.nodes(), built.triOrder(), built.triVerts());
        ASSERT_TRUE(tree);
        // The last share first stops 5000 vertices after its cut, at 48208 for that total, and
        // measureRange takes it on to the end.
        const uint64_t piece = k < 2 ? cuts[k + 1] : cuts[k] + 5000;
        DeviationMapper share(a, std::move(*tree), cuts[k], piece, o.unitToMm,
                              k < 2 ? std::span<const uint32_t>(cells) : std::span<const uint32_t>());
        for (const uint64_t end : {piece, cuts[k + 1]}) {
            if (end != piece) share.measureRange(piece, end);
            while (share.step(777)) {
            }
            // Shares and pieces are visited in rising order, so joined ends up in vertex order.
            // That order has to agree with counts, which lists the meshes as a does.
            joined.insert(joined.end(), share.sideDistances().begin(), share.sideDistances().end());
            // For the first two shares both ends are the same, and a second round would append the
            // same distances again.
            if (k < 2) break;
        }
    }
    const std::size_t counts[] = {sheet.size() / 3, second.size() / 3};
    // The tolerance enters only here; the shares were given just the unit scale.
    const DeviationSummary got = summarizeDeviation(joined, counts, referenceSide(soup), o.toleranceMm);
    const DeviationStats& s = got.stats;
    // Exact equality is intended, with no tolerance. Mean and RMS are floating-point results that
    // can change with the order of adding, so a summary that added up share by share could fail
    // here.
    EXPECT_EQ(s.minMm, want.minMm);
    EXPECT_EQ(s.meanMm, want.meanMm);
    EXPECT_EQ(s.rmsMm, want.rmsMm);
    EXPECT_EQ(s.maxMm, want.maxMm);
    EXPECT_EQ(s.minSignedMm, want.minSignedMm);
    EXPECT_EQ(s.maxSignedMm, want.maxSignedMm);
    EXPECT_EQ(s.withinTolerance, want.withinTolerance);
    EXPECT_EQ(s.vertices, want.vertices);
    EXPECT_EQ(s.nonFiniteVertices, want.nonFiniteVertices);
    EXPECT_EQ(s.histogram, want.histogram);
    EXPECT_EQ(got.colors[0], whole.colors(0));
    EXPECT_EQ(got.colors[1], whole.colors(1));
}

}  // namespace
}  // namespace kestrune::kernel
