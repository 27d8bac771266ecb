/*
 * Checks mesh statistics by running the same meshes through two routes, the ExactMeshStats object
 * and the accumulateAreaVolume function, and comparing them with each other and with expected
 * values from a JSON table. OwnedMesh holds the parsed arrays and hands out records that refer to
 * them. Meshes are added one by one to the same totals, and topology is read after the last one.
 * Further tests cover input without a triangle, the grid scale's fallback and a strip large enough
 * to make the tables grow.
 */
#include "kernel/mesh_stats.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace kestrune::kernel {
namespace {

// The same table drives the viewer's WebAssembly test, so both builds must agree on it.
nlohmann::json statsCases() {
    // The path is built from this source file's own path. If the file cannot be opened, parse
    // throws on the empty stream, so the test fails instead of passing without cases.
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / "stats_cases.json");
    return nlohmann::json::parse(in)["cases"];
}

struct OwnedMesh {
    std::vector<float> positions;
    std::optional<std::vector<uint32_t>> indices;
    std::array<double, 16> matrix;

    // The index span points into this object, so the record must not be used after the mesh is
    // gone.
    MeshRecord record() const {
        MeshRecord r{positions, std::nullopt, matrix};
        if (indices) r.indices = std::span<const uint32_t>(*indices);
        return r;
    }
};

OwnedMesh meshOf(const nlohmann::json& m) {
    OwnedMesh out{m["positions"].get<std::vector<float>>(), std::nullopt, {}};
    // A JSON null means a mesh without indices and leaves the optional empty.
    if (!m["indices"].is_null()) out.indices = m["indices"].get<std::vector<uint32_t>>();
    const auto matrix = m["matrix"].get<std::vector<double>>();
    // The copy has no bound of its own, so the table must not give more than 16 numbers; with
    // fewer, the rest stay zero.
    std::copy(matrix.begin(), matrix.end(), out.matrix.begin());
    return out;
}

TEST(MeshStats, SharedCasesGiveTheirAreaVolumeBoxAndTopology) {
    for (const auto& c : statsCases()) {
        SCOPED_TRACE(c["name"].get<std::string>());
        ExactMeshStats exact(c["diagonal"].get<double>());
        AreaVolume background;
        for (const auto& m : c["meshes"]) {
            // Kept in a named variable so that the records passed to both calls refer to live
            // arrays.
            const OwnedMesh mesh = meshOf(m);
            exact.addMesh(mesh.record());
            accumulateAreaVolume(mesh.record(), background);
        }
        const auto& e = c["expect"];
        const EdgeTopology t = exact.topology();
        EXPECT_TRUE(exact.topologyValid());
        EXPECT_EQ(t.vertices, e["vertices"].get<uint32_t>());
        EXPECT_EQ(t.edges, e["edges"].get<uint32_t>());
        EXPECT_EQ(t.openEdges, e["openEdges"].get<uint32_t>());
        EXPECT_EQ(t.nonManifoldEdges, e["nonManifoldEdges"].get<uint32_t>());
        // Both passes walk the same triangles in the same order.
        EXPECT_EQ(exact.sums().area, background.area);
        EXPECT_EQ(exact.sums().signedVolume, background.signedVolume);
        // Area, volume and box are optional in the table and are checked only where a case gives
        // them. Area and volume allow for rounding; the box must match exactly.
        if (e.contains("area")) {
            EXPECT_NEAR(background.area, e["area"].get<double>(), 1e-9);
        }
        if (e.contains("signedVolume")) {
            EXPECT_NEAR(background.signedVolume, e["signedVolume"].get<double>(), 1e-9);
        }
        if (e.contains("boxMin")) {
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(exact.boxMin()[a], e["boxMin"][a].get<double>());
                EXPECT_EQ(exact.boxMax()[a], e["boxMax"][a].get<double>());
            }
        }
    }
}

TEST(MeshStats, NothingCountedLeavesAnEmptyBox) {
    ExactMeshStats exact(0);
    const std::vector<float> positions{0, 0, 0, 1, 0, 0};  // fewer than three corners
    exact.addMesh({positions, std::nullopt, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    // The two points lie in the input, yet the box stays empty: it grows from counted triangles,
    // not from loose positions.
    EXPECT_TRUE(exact.boxEmpty());
    EXPECT_EQ(exact.topology().edges, 0u);
    EXPECT_EQ(exact.sums().area, 0);
}

TEST(MeshStats, GridScaleFallsBackForADegenerateBox) {
    // A diagonal of 2 gives 100000 / 2 = 50000, while 1e-9 and 0 both end at the same fallback.
    EXPECT_EQ(statsGridScale(2), 50000);
    EXPECT_EQ(statsGridScale(1e-9), 10000);
    EXPECT_EQ(statsGridScale(0), 10000);
}

// A strip long enough to grow both tables several times: each interior edge is shared by two
// triangles; a strip of n quads has 4n + 1 edges, 2n + 2 of them on its border.
TEST(MeshStats, TablesKeepEveryEntryWhenTheyGrow) {
    const uint32_t columns = 5000;
    std::vector<float> positions;
    for (uint32_t i = 0; i <= columns; ++i) {
        positions.insert(positions.end(), {float(i), 0, 0, float(i), 1, 0});
    }
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < columns; ++i) {
        // Here a and b are the lower and upper points of column i, c and d those of the next. The
        // triangles share the diagonal from b to c, and the next quad reuses the edge from c to d.
        const uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        indices.insert(indices.end(), {a, c, b, b, c, d});
    }
    ExactMeshStats exact(std::hypot(double(columns), 1.0));
    exact.addMesh({positions, std::span<const uint32_t>(indices),
                   {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    const EdgeTopology t = exact.topology();
    EXPECT_EQ(t.vertices, 2 * (columns + 1));
    EXPECT_EQ(t.openEdges, 2 * columns + 2);
    EXPECT_EQ(t.nonManifoldEdges, 0u);
    // For 5000 quads this is 20001 edges, 10002 of them open, over 10002 vertices.
    EXPECT_EQ(t.edges, 4 * columns + 1);
    EXPECT_NEAR(exact.sums().area, double(columns), 1e-6);
}

}  // namespace
}  // namespace kestrune::kernel
