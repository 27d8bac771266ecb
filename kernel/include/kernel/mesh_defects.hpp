// Defect edges of world-space meshes: edges used by one triangle (open) and edges where the
// surface branches (non-manifold), judged per object as the statistics judge them (EdgeUse),
// grouped into regions (each open-edge loop, each cluster of non-manifold edges).
//
// Contract: the records' arrays must outlive the finder; nothing is copied. Corners are
// welded on the quantisation grid of the finite points' box (QuantGrid with the caller's
// diagonal as floor). The walk records each examined triangle's corners (12 bytes per
// triangle); finish() welds them by one radix sort of the cell numbers and counts the edges
// in per-vertex buckets, so no hash table is probed per corner or per edge. A triangle with
// an index beyond its record's vertices is skipped silently; a triangle touching a corner with
// a NaN or infinite world coordinate is skipped and counted in `nonFiniteTriangles`. At most
// `maxTriangles` triangles are examined; when more remain, `truncated` is set. Output order is
// deterministic: edges in order of first appearance, regions in order of their first edge.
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
    // Point number of the current record's vertex v (numbered in order of first touch), or
    // kNoPoint for a non-finite world position.
    uint32_t pointOf(std::size_t v);
    // The object (record number + 1) whose triangle the examined triangle t is.
    uint32_t objectOf(uint64_t t) const;

    std::span<const MeshRecord> records_;
    uint64_t limit_;
    uint64_t total_ = 0;
    FiniteBox box_;
    QuantGrid grid_;
    DenseCells cells_;
    std::size_t record_ = 0, triangle_ = 0;
    uint64_t examined_ = 0, nonFinite_ = 0;
    bool truncated_ = false, done_ = false;

    std::vector<uint32_t> localPoints_;   // current record's vertex -> point number + 1 (0: not yet)
    std::vector<uint64_t> pointKeys_;     // dense cell number of each point
    std::vector<uint32_t> pointSources_;  // 2 per point: record, vertex in that record
    std::vector<uint32_t> corners_;       // 3 point numbers per examined triangle
    std::vector<uint64_t> objectStarts_;  // first examined triangle of each record's run
    std::vector<uint32_t> objectNumbers_; // the object of each run
};

}  // namespace kestrune::kernel
