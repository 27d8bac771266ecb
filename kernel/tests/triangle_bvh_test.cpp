/*
 * Compares the triangle tree's answers with a plain loop over all triangles, on soups chosen to
 * strain the tree in different ways. Ray and nearest-point queries are drawn from fixed seeds and
 * scaled to each soup's bounds. Other tests walk the node array itself to check its structure, or
 * use boxes and quads whose distances are known by hand. The last one takes a tree apart, rebuilds
 * it from its arrays and damages them one at a time to see them refused.
 */
#include "kernel/triangle_bvh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include "brute_force.hpp"
#include "test_meshes.hpp"

namespace kestrune::kernel {
namespace {

using test::Soup;

// The name labels failures and also selects the extra check for the geometric chain in the
// structure test.
struct NamedSoup {
    const char* name;
    Soup soup;
};

std::vector<NamedSoup> meshes() {
    return {{"random soup", test::randomSoup(3000, 1)},
            {"sphere", test::sphere(40, 60)},
            {"same-centroid soup", test::sameCentroidSoup(1500, 2)},
            {"geometric chain", test::geometricChain(120)}};
}

struct Bounds {
    double lo[3], hi[3];
};

// Starts from inverted bounds so the first corner replaces them; index i belongs to axis i % 3. An
// empty soup would return the inverted bounds unchanged.
Bounds boundsOf(const Soup& s) {
    Bounds b{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
    for (std::size_t i = 0; i < s.size(); ++i) {
        b.lo[i % 3] = std::min(b.lo[i % 3], double(s[i]));
        b.hi[i % 3] = std::max(b.hi[i % 3], double(s[i]));
    }
    return b;
}

// The direction need not have unit length: raysFor leaves it unnormalised.
struct Ray {
    double o[3], d[3], max;
};

// Random directions, rays aimed at triangles from nearby, and axis-parallel rays (some
// direction components exactly 0); origins lie inside the mesh bounds, hence inside boxes.
std::vector<Ray> raysFor(const Soup& s, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1), sym(-1, 1);
    const Bounds b = boundsOf(s);
    // Must not be zero, since the aimed rays pick a triangle by remainder.
    const std::size_t tris = s.size() / 9;
    std::vector<Ray> rays;
    auto inside = [&](double* o) {
        for (int a = 0; a < 3; ++a) o[a] = b.lo[a] + unit(rng) * (b.hi[a] - b.lo[a]);
    };
    for (int i = 0; i < 600; ++i) {
        Ray r{};
        // Every fifth ray gets a finite reach of 0.3 times the x extent, so hits beyond the limit
        // are tested as well.
        r.max = i % 5 == 0 ? 0.3 * (b.hi[0] - b.lo[0]) : std::numeric_limits<double>::infinity();
        switch (i % 3) {
            case 0:
                inside(r.o);
                for (double& c : r.d) c = sym(rng);
                break;
            case 1: {
                const float* v = s.data() + 9 * (rng() % tris);
                // The offset grows with the triangle's x, because the chain's triangles grow with
                // it: x = 1.5 gives 0.8, while x = 0 still gives 0.05.
                const double scale = std::fabs(v[0]) * 0.5 + 0.05;
                for (int a = 0; a < 3; ++a) {
                    const double target = (double(v[a]) + v[3 + a] + v[6 + a]) / 3;
                    r.o[a] = target + sym(rng) * scale;
                    // Points from the origin straight at the centroid, so the ray is aimed at the
                    // triangle's interior rather than at an edge.
                    r.d[a] = target - r.o[a];
                }
                break;
            }
            default:
                inside(r.o);
                r.d[rng() % 3] = rng() % 2 ? 1 : -1;
                // If the same axis is drawn again the component becomes 1.5 or -0.5, so the
                // direction never turns into the zero vector.
                if (i % 2) r.d[rng() % 3] += 0.5;  // sometimes only one component is zero
                break;
        }
        rays.push_back(r);
    }
    return rays;
}

TEST(TriangleBvh, RayCastsMatchBruteForce) {
    for (const auto& [name, soup] : meshes()) {
        SCOPED_TRACE(name);
        const TriangleBvh bvh(soup);
        int hits = 0;
        for (const Ray& r : raysFor(soup, 7)) {
            const test::BruteHit want = test::bruteRaycast(soup, r.o, r.d, r.max);
            // Equality is exact, without a tolerance: skipping boxes may save work but must not
            // change the distance. Misses are compared here too, so both sides must report them
            // with the same value.
            ASSERT_EQ(bvh.raycastDist(r.o[0], r.o[1], r.o[2], r.d[0], r.d[1], r.d[2], r.max), want.t);
            const auto hit = bvh.raycastFirst(r.o, r.d, r.max);
            ASSERT_EQ(hit.has_value(), want.triangle >= 0);
            if (!hit) continue;
            ++hits;
            EXPECT_EQ(hit->distance, want.t);
            // Where several triangles lie at the same distance, the tree must settle on the same
            // one as the plain loop, whatever order it visits leaves in.
            EXPECT_EQ(hit->triangle, want.triangle);
            const double* n = hit->normal;
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
            // The normal is turned towards the side the ray comes from, whichever way the triangle
            // is wound.
            EXPECT_LE(n[0] * r.d[0] + n[1] * r.d[1] + n[2] * r.d[2], 0.0);
        }
        EXPECT_GT(hits, 100);  // the ray set really exercises hits, not only misses
    }
}

// The walk's boxes are coarser copies of the tree's; a leaf too big for them and corners
// too far out for their grid must still give the brute-force answer.
TEST(TriangleBvh, RayCastsMatchBruteForceWithAHugeLeafAndFarCorners) {
    const Soup big = test::randomSoup(70000, 4);
    // A leaf stores its first position as -left - 1, so left = -1 with this count covers positions
    // 0 to 69999. The bounds start inverted and grow over all corners below.
    BvhNode root{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f, -1, 70000};
    for (std::size_t i = 0; i < big.size(); i += 3) {
        root = {std::min(root.minX, big[i]), std::min(root.minY, big[i + 1]), std::min(root.minZ, big[i + 2]),
                std::max(root.maxX, big[i]), std::max(root.maxY, big[i + 1]), std::max(root.maxZ, big[i + 2]),
                -1, 70000};
    }
    // With the identity order, a position in the leaf is also the soup's triangle number.
    std::vector<uint32_t> order(70000);
    std::iota(order.begin(), order.end(), 0u);
    const auto one_leaf = TriangleBvh::fromParts({&root, 1}, order, big);
    ASSERT_TRUE(one_leaf.has_value());

    Soup far = test::randomSoup(2000, 5);
    // 3e38 still fits in a float, but the extent from -3e38 to 3e38 does not and overflows to
    // infinity in float arithmetic.
    const float huge = 3e38f, inf = std::numeric_limits<float>::infinity();
    far.insert(far.end(), {0.2f, 0.2f, 0.5f, huge, 0.3f, 0.5f, 0.2f, huge, 0.5f});
    far.insert(far.end(), {0.1f, 0.1f, 0.6f, inf, 0.1f, 0.6f, 0.1f, 0.4f, 0.6f});
    far.insert(far.end(), {-huge, -huge, -huge, -huge, 0.0f, 0.0f, 0.0f, -huge, 0.0f});
    const TriangleBvh far_tree(far);

    const std::pair<const TriangleBvh*, const Soup*> cases[] = {{&*one_leaf, &big}, {&far_tree, &far}};
    for (const auto& [tree, soup] : cases) {
        SCOPED_TRACE(soup->size() / 9);
        int hits = 0;
        // Rays come from the ordinary small soup for both cases. Bounds taken from the far soup
        // would contain infinity and give unusable origins.
        for (const Ray& r : raysFor(test::randomSoup(2000, 5), 9)) {
            const test::BruteHit want = test::bruteRaycast(*soup, r.o, r.d, r.max);
            ASSERT_EQ(tree->raycastDist(r.o[0], r.o[1], r.o[2], r.d[0], r.d[1], r.d[2], r.max), want.t);
            hits += want.triangle >= 0;
        }
        EXPECT_GT(hits, 100);
    }
}

TEST(TriangleBvh, ClosestDistancesMatchBruteForce) {
    for (const auto& [name, soup] : meshes()) {
        SCOPED_TRACE(name);
        const TriangleBvh bvh(soup);
        const Bounds b = boundsOf(soup);
        std::mt19937 rng(11);
        // Points reach a fifth of the extent beyond the bounds on each side, so queries fall both
        // inside and outside the root box.
        std::uniform_real_distribution<double> spread(-0.2, 1.2);
        for (int i = 0; i < 300; ++i) {
            double p[3];
            for (int a = 0; a < 3; ++a) p[a] = b.lo[a] + spread(rng) * (b.hi[a] - b.lo[a]);
            const double want = test::bruteClosest(soup, p);
            // The tolerance grows with the distance but keeps a floor: 1e-9 at distance 0, about
            // 1e-6 at distance 1000.
            ASSERT_NEAR(bvh.closestDist(p[0], p[1], p[2]), want, 1e-9 * (1 + want));
            // The nearest point is as near, lies on the triangle it names, and the side is
            // that of the offset against the triangle's normal.
            const auto hit = bvh.closestPoint(p[0], p[1], p[2]);
            ASSERT_TRUE(hit);
            ASSERT_NEAR(hit->distance, want, 1e-9 * (1 + want));
            const float* v = soup.data() + 9 * std::size_t{hit->triangle};
            const double one[9] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
            // A soup of the named triangle alone, so the distance measured is to that triangle.
            // Its number is not compared with the plain loop's, because a point nearest to a
            // shared edge or corner has several right answers.
            const Soup single(one, one + 9);
            ASSERT_NEAR(test::bruteClosest(single, hit->point), 0, 1e-6 * (1 + want));
        }
    }
}

TEST(TriangleBvh, ClosestPointSideIsRightAtEdgesAndCornersOfABox) {
    const Soup b = test::box(-1, -1, -1, 1, 1, 1);
    const TriangleBvh bvh(b);
    // Points near a corner, near edges and near faces, inside and outside.
    const double probes[][4] = {{1.5, 1.5, 1.5, 1},   {-1.2, 0, -1.3, 1}, {0.9, 0.9, 0.9, -1},
                                {0, 0.95, -0.95, -1}, {0, 0, 1.01, 1},    {0.2, -0.99, 0, -1}};
    for (const auto& q : probes) {
        const auto hit = bvh.closestPoint(q[0], q[1], q[2]);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->side, static_cast<int>(q[3])) << q[0] << " " << q[1] << " " << q[2];
    }
}

// Every triangle is in exactly one leaf, boxes hold their triangles, leaves stay within
// 8 triangles unless the depth limit stopped the split.
TEST(TriangleBvh, TreeCoversEveryTriangleOnceWithinLimits) {
    for (const auto& [name, soup] : meshes()) {
        SCOPED_TRACE(name);
        const TriangleBvh bvh(soup);
        const auto nodes = bvh.nodes();
        std::vector<int> seen(bvh.triCount(), 0);
        int max_depth = 0;
        bool big_leaf = false;
        // Recursive walk from the root; a count of 0 marks an inner node whose children sit side
        // by side at left and left + 1. A failed ASSERT leaves just the current call, not the
        // whole test.
        std::function<void(int32_t, int)> walk = [&](int32_t index, int depth) {
            const BvhNode& n = nodes[index];
            max_depth = std::max(max_depth, depth);
            if (n.count == 0) {
                // Children come after their parent, which rules out loops and lets this walk end.
                ASSERT_GT(n.left, index);
                ASSERT_LT(n.left + 1, bvh.nodeUsed());
                walk(n.left, depth + 1);
                walk(n.left + 1, depth + 1);
                return;
            }
            if (n.count > TriangleBvh::kLeafSize) {
                EXPECT_EQ(depth, TriangleBvh::kMaxDepth);
                big_leaf = true;
            }
            // Undoes the leaf encoding: left = -1 starts at position 0, left = -9 at position 8.
            const int32_t first = -n.left - 1;
            for (int32_t p = first; p < first + n.count; ++p) {
                ++seen[p];
                for (int k = 0; k < 9; ++k) {
                    const float c = bvh.triVerts()[9 * p + k];
                    // Indexing from minX and maxX relies on the x, y and z members lying next to
                    // each other in that order.
                    const float lo = (&n.minX)[k % 3], hi = (&n.maxX)[k % 3];
                    EXPECT_TRUE(c >= lo && c <= hi);
                }
            }
        };
        walk(0, 0);
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; }));
        EXPECT_LE(max_depth, TriangleBvh::kMaxDepth);
        // The sorted order must equal 0, 1, 2 and so on, which shows that no triangle number is
        // lost or repeated.
        std::vector<uint32_t> order(bvh.triOrder().begin(), bvh.triOrder().end());
        std::sort(order.begin(), order.end());
        std::vector<uint32_t> all(bvh.triCount());
        std::iota(all.begin(), all.end(), 0u);
        EXPECT_EQ(order, all);
        // Corners are stored in tree order under their soup triangle number.
        for (uint32_t p = 0; p < bvh.triCount(); ++p) {
            ASSERT_TRUE(std::equal(soup.begin() + 9 * bvh.triOrder()[p],
                                   soup.begin() + 9 * bvh.triOrder()[p] + 9,
                                   bvh.triVerts().begin() + 9 * p));
        }
        // The chain has to produce an oversized leaf; otherwise the depth-limit branch of the walk
        // would go untested.
        if (std::string(name) == "geometric chain") {
            EXPECT_TRUE(big_leaf);
        }
    }
}

// An empty tree has no nodes and queries must still return. A ray gives -1, but closestDist gives
// 0, which a caller can't tell from a point lying on a surface.
TEST(TriangleBvh, EmptySoupAnswersNothing) {
    const TriangleBvh bvh(std::span<const float>{});
    const double o[3] = {0, 0, 0}, d[3] = {0, 0, 1};
    EXPECT_EQ(bvh.raycastDist(0, 0, 0, 0, 0, 1, 1e9), -1);
    EXPECT_FALSE(bvh.raycastFirst(o, d).has_value());
    EXPECT_EQ(bvh.closestDist(1, 2, 3), 0);
    EXPECT_EQ(bvh.nodeUsed(), 0);
}

TEST(TriangleBvh, HitBehindClippingPlaneGivesTheNextSurface) {
    Soup s;
    test::addQuadAtZ(s, 0);   // triangles 0, 1
    test::addQuadAtZ(s, -1);  // triangles 2, 3
    const TriangleBvh bvh(s);
    // The downward ray starts at z = 5, so the quads lie at distances 5 and 6.
    const double o[3] = {0.2, 0.3, 5}, d[3] = {0, 0, -1};

    const auto plain = bvh.raycastFirst(o, d);
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->distance, 5);
    EXPECT_LT(plain->triangle, 2u);

    // Keeps z <= -0.5: the upper quad is clipped away.
    const ClipPlane keep_below{0, 0, -1, -0.5};
    const auto clipped = bvh.raycastFirst(o, d, std::numeric_limits<double>::infinity(), {&keep_below, 1});
    ASSERT_TRUE(clipped);
    EXPECT_DOUBLE_EQ(clipped->distance, 6);
    EXPECT_GE(clipped->triangle, 2u);
    EXPECT_DOUBLE_EQ(clipped->point[2], -1);
    EXPECT_DOUBLE_EQ(clipped->normal[2], 1);  // faces against the downward ray

    // A plane clipping both quads leaves nothing; one clipping neither changes nothing.
    const ClipPlane keep_below_all{0, 0, -1, -2};
    EXPECT_FALSE(bvh.raycastFirst(o, d, 100, {&keep_below_all, 1}));
    const ClipPlane keep_all{0, 0, 1, 10};
    EXPECT_EQ(bvh.raycastFirst(o, d, 100, {&keep_all, 1})->triangle, plain->triangle);
}

TEST(TriangleBvh, ThicknessOfATwoMillimetrePlate) {
    const Soup plate = test::box(0, 0, 0, 40, 30, 2);
    const TriangleBvh bvh(plate);
    // About 50.04, longer than any straight path through the plate.
    const double diagonal = std::sqrt(40.0 * 40 + 30 * 30 + 2 * 2);
    const double top[3] = {12.5, 7.25, 2}, up[3] = {0, 0, 3};  // the normal need not be unit

    // The probe runs against the given normal, from the top face down to z = 0. The normal's
    // length of 3 must not scale the result.
    const auto probe = bvh.measureThicknessAt(top, up, diagonal);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->thickness, 2, 1e-9);
    EXPECT_NEAR(probe->oppositePoint[0], 12.5, 1e-9);
    EXPECT_NEAR(probe->oppositePoint[1], 7.25, 1e-9);
    EXPECT_NEAR(probe->oppositePoint[2], 0, 1e-9);

    // From the side wall the probe crosses the whole 40 mm length.
    const double side[3] = {40, 15, 1}, out[3] = {1, 0, 0};
    EXPECT_NEAR(bvh.measureThicknessAt(side, out, diagonal)->thickness, 40, 1e-9);
    // A normal pointing into the material finds no opposite wall; a zero normal probes nothing.
    const double down[3] = {0, 0, -1}, zero[3] = {0, 0, 0};
    EXPECT_FALSE(bvh.measureThicknessAt(top, down, diagonal));
    EXPECT_FALSE(bvh.measureThicknessAt(top, zero, diagonal));
}

// A tree handed over as its arrays answers exactly like the original; arrays that could make
// a walk leave them or loop are refused.
TEST(TriangleBvh, TreeFromItsPartsAnswersAlikeAndBadPartsAreRefused) {
    const Soup soup = test::sphere(30, 40);
    const TriangleBvh built(soup);
    const std::vector<BvhNode> nodes(built.nodes().begin(), built.nodes().end());
    const std::vector<uint32_t> order(built.triOrder().begin(), built.triOrder().end());
    const std::vector<float> verts(built.triVerts().begin(), built.triVerts().end());
    const auto adopted = TriangleBvh::fromParts(nodes, order, verts);
    ASSERT_TRUE(adopted.has_value());
    for (const Ray& r : raysFor(soup, 3)) {
        const auto a = built.raycastFirst(r.o, r.d, r.max), b = adopted->raycastFirst(r.o, r.d, r.max);
        ASSERT_EQ(a.has_value(), b.has_value());
        if (a) {
            EXPECT_EQ(a->triangle, b->triangle);
        }
    }

    // Each change works on fresh copies of the valid arrays, so one damaged entry can't affect the
    // next case. The corners stay as they were.
    const auto refused = [&](auto change) {
        std::vector<BvhNode> n = nodes;
        std::vector<uint32_t> o = order;
        change(n, o);
        return !TriangleBvh::fromParts(n, o, verts).has_value();
    };
    // The sphere has 2320 triangles, far more than a leaf's 8, so there is an inner node to find
    // and the root is the first.
    const auto firstInner = [](std::vector<BvhNode>& n) -> BvhNode& {
        return *std::find_if(n.begin(), n.end(), [](const BvhNode& x) { return x.count == 0; });
    };
    const auto firstLeaf = [](std::vector<BvhNode>& n) -> BvhNode& {
        return *std::find_if(n.begin(), n.end(), [](const BvhNode& x) { return x.count > 0; });
    };
    EXPECT_TRUE(refused([&](auto& n, auto&) { firstInner(n).left = 0; }));  // a loop to the root
    EXPECT_TRUE(refused([&](auto& n, auto&) { firstInner(n).left = static_cast<int32_t>(n.size()); }));
    // One more than all the triangles, so the leaf overruns the order wherever it starts.
    EXPECT_TRUE(refused([&](auto& n, auto&) { firstLeaf(n).count = static_cast<int32_t>(order.size()) + 1; }));
    // Triangle numbers end at size - 1, so this one is just past the last.
    EXPECT_TRUE(refused([&](auto&, auto& o) { o[5] = static_cast<uint32_t>(o.size()); }));
    EXPECT_FALSE(TriangleBvh::fromParts(nodes, order, std::span<const float>(verts).first(verts.size() - 9)));
    // A chain deeper than the traversal stack allows: node 2i is inner over 2i + 1 (a leaf)
    // and 2i + 2.
    EXPECT_TRUE(refused([&](auto& n, auto&) {
        // All 81 nodes start as one-triangle leaves, then the even ones from 0 to 78 become inner
        // nodes. Node 2i lies at depth i, which puts node 80 at depth 40.
        n.assign(81, BvhNode{0, 0, 0, 1, 1, 1, -1, 1});
        for (int32_t i = 0; i < 40; ++i) n[2 * i] = {0, 0, 0, 1, 1, 1, 2 * i + 1, 0};
    }));
}

}  // namespace
}  // namespace kestrune::kernel
