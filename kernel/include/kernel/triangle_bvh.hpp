// Bounding-volume hierarchy over a flat soup of world-space triangles: surface-area splits,
// first-hit ray casts (optionally against clipping planes) and nearest-surface distance.
// The tree is immutable once built; queries keep their traversal stack on the call stack,
// allocate nothing and may run concurrently on one tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace kestrune::kernel {

// One node, 32 bytes. Inner node: `left` is the left child (the right child follows it),
// `count` is 0. Leaf: `left` is -(first position in the triangle order + 1), `count` > 0.
struct BvhNode {
    float minX, minY, minZ;
    float maxX, maxY, maxZ;
    int32_t left;
    int32_t count;
};

// The tree as walked by the ray casts: each node holds up to four children, the binary tree's
// levels collapsed in pairs, in one 64-byte line. Child k's box along axis a is
// origin[a] + q * 2^exponent[a] (in float) for q = lo[a][k] .. hi[a][k], rounded outward from
// the binary box (never smaller, so a walk opens every leaf the exact boxes would); exponent[a] is
// kOpenAxis when the children's bounds are not finite, every lane then spanning the whole
// axis. child[k] is a node number when count[k] is 0, -(first position + 1) of a leaf of
// count[k] triangles when 0 < count[k] < kBinaryLeaf, and the number of a binary leaf node to
// read when count[k] is kBinaryLeaf (more triangles than the field holds); kUnused marks an
// empty lane.
struct alignas(64) WideNode {
    static constexpr int8_t kOpenAxis = -128;
    static constexpr uint16_t kBinaryLeaf = 0xFFFE;
    static constexpr uint16_t kUnused = 0xFFFF;
    float origin[3];
    int8_t exponent[3];
    uint8_t spare;
    uint8_t lo[3][4];
    uint8_t hi[3][4];
    int32_t child[4];
    uint16_t count[4];
};

// three.js convention: a point p is kept when normal . p + constant >= 0.
struct ClipPlane {
    double nx, ny, nz;
    double constant;
};

struct RayHit {
    double distance;   // ray parameter t
    double point[3];   // origin + t * direction
    double normal[3];  // unit geometric normal, facing against the ray
    uint32_t triangle; // number of the triangle in the soup the tree was built from
};

// Nearest surface point of a query point. `side` is the sign of (query - point) . n for the
// geometric normal n = (B - A) x (C - A) of the chosen triangle: +1 on the side the normal
// points to, -1 behind it, 0 on the surface. Where several triangles share the nearest
// point (an edge or a corner), the one whose normal is best aligned with the offset is
// chosen, so the side is right for a closed, consistently oriented surface.
struct ClosestHit {
    double distance;
    double point[3];
    int side;
    uint32_t triangle;  // number in the soup the tree was built from
};

struct ThicknessProbe {
    double thickness;
    double oppositePoint[3];
};

class TriangleBvh {
public:
    static constexpr int32_t kLeafSize = 8;
    static constexpr int32_t kMaxDepth = 28;
    static constexpr int32_t kStackSize = 64;

    // soup: 9 floats per triangle (corners A, B, C); a trailing partial triangle is ignored.
    explicit TriangleBvh(std::span<const float> soup);

    // A tree built elsewhere (in another thread's kernel) from its three arrays: nodes, the
    // triangle order and the corners in tree order (9 floats per position). Null when they do
    // not form a tree every query can walk safely (sizes, child and leaf ranges).
    static std::optional<TriangleBvh> fromParts(std::span<const BvhNode> nodes,
                                                std::span<const uint32_t> order,
                                                std::span<const float> verts);
    // The same without the copy: a tree with room for the arrays, written in place through
    // nodeRoom / orderRoom / vertsRoom, then checked by partsValid. A tree whose parts are not
    // valid must not be queried.
    static TriangleBvh withRoom(std::size_t nodeCount, std::size_t triCount);
    BvhNode* nodeRoom() { return nodes_.data(); }
    uint32_t* orderRoom() { return triOrder_.data(); }
    float* vertsRoom() { return triVerts_.data(); }
    bool partsValid() const;
    // partsValid, then readies the written tree for queries; false when it must not be queried.
    bool adoptParts();

    uint32_t triCount() const { return triCount_; }
    int32_t nodeUsed() const { return static_cast<int32_t>(nodes_.size()); }
    std::span<const BvhNode> nodes() const { return nodes_; }
    // Position in the tree -> triangle number in the soup.
    std::span<const uint32_t> triOrder() const { return triOrder_; }
    // Corners in tree order: the triangle at position p starts at 9 * p.
    std::span<const float> triVerts() const { return triVerts_; }
    // Bytes held by the built tree, its triangle copy included.
    std::size_t byteSize() const;

    // Nearest hit distance along the ray within max_distance, or -1.
    double raycastDist(double ox, double oy, double oz, double dx, double dy, double dz,
                       double max_distance) const;

    // Nearest hit whose point is not clipped away by any of the planes.
    std::optional<RayHit> raycastFirst(const double origin[3], const double direction[3],
                                       double max_distance = std::numeric_limits<double>::infinity(),
                                       std::span<const ClipPlane> planes = {}) const;

    // Distance from the point to the nearest triangle; 0 for an empty tree.
    double closestDist(double x, double y, double z) const;

    // Nearest surface point with its side; nullopt for an empty tree.
    std::optional<ClosestHit> closestPoint(double x, double y, double z) const;
    // The same, trying first the triangle at tree position *hint (the winner of a query near
    // this one, so most of the tree is pruned at once); *hint receives this query's winner.
    // Ties between equally near, equally aligned triangles may then go to the hinted one.
    std::optional<ClosestHit> closestPoint(double x, double y, double z, uint32_t* hint) const;

    // Wall thickness under a surface point: a ray cast inwards against the normal.
    std::optional<ThicknessProbe> measureThicknessAt(const double point[3], const double normal[3],
                                                     double diagonal) const;

private:
    TriangleBvh() = default;

    // Derives the four-wide nodes the queries walk from the binary ones.
    void buildWide();

    template <bool kClip>
    bool castRay(const double origin[3], const double direction[3], double max_distance,
                 std::span<const ClipPlane> planes, double& best, int32_t& best_position) const;

    uint32_t triCount_ = 0;
    std::vector<float> triVerts_;
    std::vector<uint32_t> triOrder_;
    std::vector<BvhNode> nodes_;
    std::vector<WideNode> wide_;
};

}  // namespace kestrune::kernel
