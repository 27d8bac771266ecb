/*
 * Runs the edge extraction over a JSON table, once with float and once with double positions, and
 * demands the same segments in the same order, bit for bit apart from NaN. Sphere and empty inputs
 * then cover closed, open and missing surfaces without the table.
 */
#include "kernel/feature_edges.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "test_meshes.hpp"

namespace kestrune::kernel {
namespace {

// The viewer's WebAssembly test checks the same table against three.js EdgesGeometry.
nlohmann::json edgeCases() {
    // The path comes from __FILE__, so the data folder must sit beside this source when the test
    // runs. A file that cannot be read makes parse throw.
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / "feature_edge_cases.json");
    return nlohmann::json::parse(in)["cases"];
}

// null stands for NaN in the table.
template <typename Real>
std::vector<Real> numbers(const nlohmann::json& list) {
    std::vector<Real> out;
    for (const auto& v : list) out.push_back(v.is_null() ? std::nan("") : v.get<Real>());
    return out;
}

// Comparing bits tells -0 from 0, which == would not; NaN matches NaN whatever its payload.
bool sameFloat(float a, float b) { return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

TEST(FeatureEdges, TableCasesGiveTheSegmentsOfTheLibraryHelperInOrder) {
    for (const auto& c : edgeCases()) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const auto positions = numbers<float>(c["positions"]);
        const auto expected = numbers<float>(c["expected"]);
        // Declared outside the if because input and wideInput hold a span over it until the end of
        // the case.
        std::vector<uint32_t> indices;
        FeatureEdgeInput<float> input{positions, positions.size() / 3, std::nullopt, c["thresholdDot"].get<double>()};
        if (!c["indices"].is_null()) {
            indices = c["indices"].get<std::vector<uint32_t>>();
            input.indices = std::span<const uint32_t>(indices);
        }
        const FeatureEdges edges = extractFeatureEdges(input);
        ASSERT_EQ(edges.positions.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(sameFloat(edges.positions[i], expected[i])) << "value " << i << ": "
                << edges.positions[i] << " is not " << expected[i];
        }
        // The double path reads the same values and must agree with the float one.
        const std::vector<double> wide(positions.begin(), positions.end());
        // Takes indices and threshold from the float input, so only the coordinate type differs.
        FeatureEdgeInput<double> wideInput{wide, wide.size() / 3, input.indices, input.thresholdDot};
        const FeatureEdges wideEdges = extractFeatureEdges(wideInput);
        ASSERT_EQ(wideEdges.positions.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(sameFloat(wideEdges.positions[i], expected[i]));
    }
}

// Both halves use the same 26 threshold, so the edges of the open sphere can come only from the
// cut.
TEST(FeatureEdges, ClosedSmoothSphereHasNoFeatureAndAnOpenOneOnlyItsRim) {
    const auto sphere = test::sphere(24, 48);
    FeatureEdgeInput<float> input{sphere, sphere.size() / 3, std::nullopt, featureEdgeThresholdDot(26)};
    EXPECT_TRUE(extractFeatureEdges(input).positions.empty());
    // Dropping the top cap (the first 48 triangles) leaves its rim of 48 open edges.
    const std::vector<float> open(sphere.begin() + 48 * 9, sphere.end());
    FeatureEdgeInput<float> openInput{open, open.size() / 3, std::nullopt, featureEdgeThresholdDot(26)};
    // An edge is two points of three floats: 48 * 6 = 288 values.
    EXPECT_EQ(extractFeatureEdges(openInput).positions.size(), 48u * 6);
}

TEST(FeatureEdges, EmptyInputGivesNoEdges) {
    const std::vector<float> none;
    EXPECT_TRUE(extractFeatureEdges(FeatureEdgeInput<float>{none, 0, std::nullopt, 0.9}).positions.empty());
}

}  // namespace
}  // namespace kestrune::kernel
