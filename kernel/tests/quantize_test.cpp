/*
 * Checks the rounding, grid cell, edge and weld scale functions against a JSON table of inputs and
 * exact results, then the grid's handling of NaN and of points far outside it. Results are
 * compared without tolerance, since keys that differ by one name different cells or edges.
 */
#include "kernel/quantize.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "kernel/position_weld.hpp"

namespace kestrune::kernel {
namespace {

nlohmann::json keyCases() {
    std::ifstream in(KERNEL_KEY_CASES);
    return nlohmann::json::parse(in);
}

TEST(Keys, MatchTheSharedTable) {
    const auto cases = keyCases();
    for (const auto& c : cases["roundHalfUp"]) {
        EXPECT_EQ(roundHalfUp(c[0].get<double>()), c[1].get<double>()) << c.dump();
    }
    for (const auto& c : cases["gridCellKey"]) {
        const auto min = c["min"].get<std::vector<double>>();
        const auto p = c["point"].get<std::vector<double>>();
        const auto cell = c["cell"].get<std::vector<int64_t>>();
        const QuantGrid grid(min[0], min[1], min[2], c["diagonal"], c["floor"]);
        // The axes are checked before the packed key, so a failure shows whether a cell or the
        // packing is wrong.
        EXPECT_EQ(grid.axisCell(p[0], min[0]), cell[0]) << c.dump();
        EXPECT_EQ(grid.axisCell(p[1], min[1]), cell[1]) << c.dump();
        EXPECT_EQ(grid.axisCell(p[2], min[2]), cell[2]) << c.dump();
        EXPECT_EQ(grid.cellKey(p[0], p[1], p[2]), c["key"].get<uint64_t>()) << c.dump();
    }
    for (const auto& c : cases["edgeKey"]) {
        EXPECT_EQ(edgeKey(c[0], c[1]), c[2].get<uint64_t>()) << c.dump();
    }
    for (const auto& c : cases["weldScale"]) {
        EXPECT_EQ(weldScale(c[0].get<double>()), c[1].get<double>()) << c.dump();
    }
}

TEST(Keys, NanPointsShareOneKeyOutsideTheGrid) {
    const QuantGrid grid(0, 0, 0, 1);
    const uint64_t expected = keyCases()["nonFiniteCellKey"];
    EXPECT_EQ(grid.cellKey(NAN, 0.5, 0.5), expected);
    EXPECT_EQ(grid.cellKey(0.5, 0.5, NAN), expected);
    // A huge but finite point still gets a key below the one reserved for NaN, so the two cannot
    // be confused.
    EXPECT_LT(grid.cellKey(1e300, 1e300, 1e300), expected);
    // A NaN diagonal falls back to the floor instead of making every key NaN.
    EXPECT_EQ(QuantGrid(0, 0, 0, NAN).cellKey(1e-6, 0, 0), uint64_t{100000} * 131072 * 131072);
}

}  // namespace
}  // namespace kestrune::kernel
