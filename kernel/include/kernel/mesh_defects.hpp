// Defect edges of world-space meshes: edges used by one triangle (open) and edges where the
// surface branches (non-manifold), judged per object as the statistics judge them (EdgeUse),
// grouped into regions (each open-edge loop, each cluster of non-manifold edges).
//
// Contract: the records' arrays must outlive the finder; nothing is copied. Corners are
// welded on the quantisation grid of the finite points' box (QuantGrid with the caller's
// diagonal as floor). A triangle with an index beyond its record's vertices is skipped
// silently; a triangle touching a corner with a NaN or infinite world coordinate is skipped
// and counted in `nonFiniteTriangles`. At most `maxTriangles` triangles are examined; when
// more remain, `truncated` is set. Output order is deterministic: edges in order of first
// appearance, regions in order of their first edge.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernel/mesh_stats.hpp"
#include "kernel/quantize.hpp"
#include "kernel/triangle_soup.hpp"
#include "kernel/world_point.hpp"

namespace kestrune::kernel {

inline constexpr uint64_t kDefaultDefectTriangleLimit = 450000;

struct DefectRegion {
    enum Kind : uint32_t { kOpen = 0, kNonManifold = 1 };
    uint32_t kind;
    uint32_t edges;
    double length;      // sum of the edge lengths, world units
    bool closedLoop;    // open region whose every vertex has exactly two of its edges
    double lo[3], hi[3];  // box of the region's vertices
};

struct MeshDefects {
    std::vector<float> openPositions;   // 6 per open edge: both end points
    std::vector<float> nmPositions;     // 6 per non-manifold edge
    std::vector<uint32_t> openRegion;   // region number (into `regions`) per open edge
    std::vector<uint32_t> nmRegion;     // region number per non-manifold edge
    std::vector<DefectRegion> regions;  // open regions first, then non-manifold ones
    uint32_t openEdges = 0;
    uint32_t nonManifoldEdges = 0;
    bool truncated = false;
    uint64_t examinedTriangles = 0;     // triangles whose edges were counted
    uint64_t totalTriangles = 0;        // index / 3 (or positions / 9) over all records
    uint64_t nonFiniteTriangles = 0;
};

class DefectFinder {
public:
    DefectFinder(std::span<const MeshRecord> records, double diagonal,
                 uint64_t max_triangles = kDefaultDefectTriangleLimit);

    // Examines up to `budget` more triangles; false once every triangle was seen or the
    // limit stopped the walk.
    bool step(uint64_t budget);
    uint64_t examined() const { return examined_; }
    // max(1, min(total, limit)): the denominator of the progress fraction.
    uint64_t progressDenominator() const;

    // Walks whatever is left, then collects the defect edges and regions.
    MeshDefects finish();

private:
    // Slot of an open-addressing table: stored key + 1 (0 empty) and the entry's number.
    struct Slot {
        uint64_t key;
        uint32_t id;
    };

    uint32_t vertexOf(const WorldPoint& p);
    // Vertex number of the current record's vertex v, kNoVertex for a non-finite point.
    uint32_t localVertex(std::size_t v);
    void countEdge(uint32_t a, uint32_t b);
    static void grow(std::vector<Slot>& slots);

    std::span<const MeshRecord> records_;
    uint64_t limit_;
    uint64_t total_ = 0;
    QuantGrid grid_;
    std::size_t record_ = 0, triangle_ = 0;
    uint64_t examined_ = 0, nonFinite_ = 0;
    bool truncated_ = false, done_ = false;

    std::vector<Slot> vertexSlots_;      // by cell key
    std::vector<double> vertexPoints_;   // first world point of each vertex, 3 each
    std::vector<uint32_t> localIds_;     // current record's vertex -> vertex number + 1 (0: not yet)
    std::vector<Slot> edgeSlots_;        // by edge key
    std::vector<uint32_t> edgeEnds_;     // 2 per edge, order of first appearance
    std::vector<EdgeUse> edgeUses_;
};

}  // namespace kestrune::kernel
