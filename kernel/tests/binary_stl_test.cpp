/*
 * Feeds hand-built facets to parseStlFacets and compares positions, byte normals and the running
 * sums with values worked out by hand. Tests describe facets as structs, facetBytes packs them
 * into binary records, and parse sends these through the kernel in pieces with one shared sums
 * object. Results must therefore not depend on where the input is cut.
 */
#include "kernel/binary_stl.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kestrune::kernel {
namespace {

using Vec = std::array<float, 3>;

struct Facet {
    Vec normal;
    std::array<Vec, 3> corners;
};

// The normal goes to byte 0 of a record and the corners to bytes 12, 24 and 36. Whatever follows
// byte 48 stays zero from the initial fill.
std::vector<uint8_t> facetBytes(const std::vector<Facet>& facets) {
    std::vector<uint8_t> out(facets.size() * kStlFacetBytes, 0);
    for (std::size_t i = 0; i < facets.size(); ++i) {
        uint8_t* at = out.data() + i * kStlFacetBytes;
        std::memcpy(at, facets[i].normal.data(), 12);
        for (int c = 0; c < 3; ++c) std::memcpy(at + 12 + 12 * c, facets[i].corners[c].data(), 12);
    }
    return out;
}

// The cube from the origin to (2, 2, 2) as 12 outward facets.
std::vector<Facet> cube() {
    std::vector<Facet> facets;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {0.0f, 2.0f}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            auto corner = [&](float a, float b) {
                Vec p{0, 0, 0};
                p[axis] = side;
                p[u] = a;
                p[v] = b;
                return p;
            };
            const std::array<Vec, 4> quad = {corner(0, 0), corner(2, 0), corner(2, 2), corner(0, 2)};
            Vec normal{0, 0, 0};
            normal[axis] = side > 0 ? 1.0f : -1.0f;
            const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& t : tris) {
                const bool outward = side > 0;
                // u and v follow axis cyclically, so the quad runs counterclockwise seen from the
                // positive side. The faces at 0 swap the last two corners to point outward: on
                // axis 2 the first triangle becomes (0,0,0), (2,2,0), (2,0,0), which faces -z.
                facets.push_back({normal, {quad[t[0]], quad[outward ? t[1] : t[2]], quad[outward ? t[2] : t[1]]}});
            }
        }
    }
    return facets;
}

struct Parsed {
    std::vector<float> positions;
    std::vector<int8_t> normals;
    StlFacetSums sums;
};

// Parsed in pieces of `piece` facets, the sums carried from one to the next.
Parsed parse(const std::vector<Facet>& facets, std::size_t piece) {
    const std::vector<uint8_t> bytes = facetBytes(facets);
    Parsed out{std::vector<float>(9 * facets.size()), std::vector<int8_t>(9 * facets.size()), {}};
    for (std::size_t f = 0; f < facets.size(); f += piece) {
        const std::size_t count = std::min(piece, facets.size() - f);
        parseStlFacets(bytes.data() + f * kStlFacetBytes, count, out.positions.data() + 9 * f,
                       out.normals.data() + 9 * f, out.sums);
    }
    return out;
}

TEST(BinaryStl, CubeGivesItsCornersNormalsBoxAreaAndVolumeInAnyPieces) {
    const std::vector<Facet> facets = cube();
    // The 12 facets go through whole, one at a time, and as 5 + 5 + 2, where the last piece is
    // short.
    for (std::size_t piece : {std::size_t{12}, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(piece);
        const Parsed p = parse(facets, piece);
        for (std::size_t f = 0; f < facets.size(); ++f) {
            for (int c = 0; c < 3; ++c) {
                for (int a = 0; a < 3; ++a) {
                    EXPECT_EQ(p.positions[9 * f + 3 * c + a], facets[f].corners[c][a]);
                    EXPECT_EQ(p.normals[9 * f + 3 * c + a], static_cast<int8_t>(127 * facets[f].normal[a]));
                }
            }
        }
        EXPECT_EQ(p.sums.fixedNormals, 0u);
        EXPECT_EQ(p.sums.flippedNormals, 0u);
        // Six faces of 2 * 2 give 24, and the volume is 2^3 = 8. Its positive sign depends on the
        // outward winding, so a wrongly wound facet in cube() would show up here.
        EXPECT_DOUBLE_EQ(p.sums.area, 24);
        EXPECT_DOUBLE_EQ(p.sums.signedVolume, 8);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(p.sums.min[a], 0);
            EXPECT_EQ(p.sums.max[a], 2);
        }
    }
}

TEST(BinaryStl, UnusableNormalsBecomeTheFacetsOwnAndUsableOnesAreKept) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<Vec, 3> corners = {Vec{0, 0, 0}, Vec{1, 0, 0}, Vec{0, 1, 0}};  // faces +z
    struct Case {
        Vec normal;
        std::array<int8_t, 3> want;
        bool fixed;
        bool flipped;  // usable, but pointing against the winding
    };
    // The wanted bytes are rounded, not truncated: 0.6 * 127 = 76.2 gives 76 and 0.8 * 127 = 101.6
    // gives 102. The normal (0.6, 0.8, 0) is perpendicular to the facet's +z, which does not count
    // as flipped.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 127}, true, false},           // the common exporter default
        {{nan, inf, 0}, {0, 0, 127}, true, false},       // not finite
        {{0, 0, 40}, {0, 0, 127}, true, false},          // far from unit length
        {{0.6f, 0.8f, 0}, {76, 102, 0}, false, false},   // usable though not the geometric one
        {{-0.6f, 0, -0.8f}, {-76, 0, -102}, false, true},
        {{0, 0, -1}, {0, 0, -127}, false, true},
    };
    for (const Case& c : cases) {
        const Parsed p = parse({{c.normal, corners}}, 1);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(p.normals[k], c.want[k % 3]) << "corner value " << k;
        EXPECT_EQ(p.sums.fixedNormals, c.fixed ? 1u : 0u);
        EXPECT_EQ(p.sums.flippedNormals, c.flipped ? 1u : 0u);
    }
    // A degenerate facet with a zero normal gets no number from a zero-length normal.
    const Parsed flat = parse({{{0, 0, 0}, {Vec{1, 1, 1}, Vec{1, 1, 1}, Vec{1, 1, 1}}}}, 1);
    // Dividing by the zero length of this facet's own normal would give NaN, so the expected bytes
    // are plain zeros.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(flat.normals[k], 0);
    EXPECT_EQ(flat.sums.area, 0);
}

TEST(BinaryStl, BoxFollowsMathMinAndMaxForNegativeZeroAndNotANumber) {
    // The negative zero comes first in x and second in y, so both orders of comparison are tried.
    // signbit is needed because -0.0 == 0.0 holds and EXPECT_EQ could not tell them apart.
    const std::array<Vec, 3> tri = {Vec{-0.0f, 0, 1}, Vec{0, -0.0f, 1}, Vec{0, 0, 1}};
    const Parsed zeros = parse({{{0, 0, 1}, tri}}, 1);
    EXPECT_TRUE(std::signbit(zeros.sums.min[0]) && std::signbit(zeros.sums.min[1]));
    EXPECT_FALSE(std::signbit(zeros.sums.max[0]) || std::signbit(zeros.sums.max[1]));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN comes in the first facet and ordinary numbers follow, so this checks that later
    // values do not replace it. Only x is lost; z still spans 0 to 1.
    const Parsed lost = parse({{{0, 0, 1}, {Vec{nan, 0, 0}, Vec{1, 0, 0}, Vec{0, 1, 0}}}, {{0, 0, 1}, tri}}, 1);
    EXPECT_TRUE(std::isnan(lost.sums.min[0]) && std::isnan(lost.sums.max[0]));
    EXPECT_EQ(lost.sums.min[2], 0);
    EXPECT_EQ(lost.sums.max[2], 1);
}

}  // namespace
}  // namespace kestrune::kernel
