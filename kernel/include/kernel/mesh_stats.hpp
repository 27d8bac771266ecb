// Surface area, enclosed volume, exact world box and edge topology of world-space meshes.
// Two passes share one triangle loop: the background pass wants only area and volume; the
// exact pass also welds corners on a coordinate grid and counts how often each edge is used.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/triangle_soup.hpp"

namespace kestrune::kernel {

// Running sums over triangles: area of each, and sign * (A . (B x C)) / 6 for the volume,
// where sign is -1 for a mirroring matrix so a mirrored mesh still encloses positive volume.
struct AreaVolume {
    double area = 0;
    double signedVolume = 0;
};

// Adds a record's triangles to acc. A triangle with an index at or beyond the vertex count is
// skipped. The matrix is applied as an affine transform (translation in elements 12..14).
void accumulateAreaVolume(const MeshRecord& record, AreaVolume& acc);

// -1 when the upper-left 3 x 3 block of the column-major matrix has a negative determinant.
double mirrorSign(const std::array<double, 16>& m);

// Quantisation factor of the exact pass: 100000 / diagonal, or 10000 for a degenerate box.
double statsGridScale(double diagonal);

struct EdgeTopology {
    uint32_t vertices = 0;         // distinct grid points of the registered corners
    uint32_t edges = 0;            // distinct registered edges
    uint32_t openEdges = 0;        // edges left open (see EdgeUse)
    uint32_t nonManifoldEdges = 0; // edges where the surface branches (see EdgeUse)
};

// How the objects (meshes) of a model use one edge. Touching closed bodies each use a shared
// edge twice, and a surface split into several objects uses its seam edges once per side, so
// an edge is judged per object: it is open when exactly one object uses it once, non-manifold
// when one object uses it more than twice or more than two objects use it once each, and fine
// otherwise (every object uses it 0 or 2 times, or exactly two objects once each).
struct EdgeUse {
    uint32_t object = 0;       // the object whose triangles are being counted
    uint32_t uses = 0;         // that object's triangles on the edge so far
    uint32_t singleUsers = 0;  // earlier objects that used the edge exactly once
    bool crowded = false;      // an earlier object used the edge more than twice

    void countFor(uint32_t objectNumber) {
        if (objectNumber != object) {
            settle();
            object = objectNumber;
            uses = 0;
        }
        ++uses;
    }
    // The verdict with the current object's uses included.
    bool open() const { return !branching() && singles() == 1; }
    bool branching() const { return crowded || uses > 2 || singles() > 2; }

private:
    uint32_t singles() const { return singleUsers + (uses == 1 ? 1 : 0); }
    void settle() {
        if (uses == 1) ++singleUsers;
        if (uses > 2) crowded = true;
    }
};

// The exact pass over several meshes sharing one grid: corners whose coordinates, times the
// scale, round to the same integer triple are one vertex (numbered in order of first
// appearance); the three edges of each triangle are counted by their vertex pair, per mesh
// (each addMesh call is one object, see EdgeUse), and an edge whose ends fall in one cell is
// not counted.
class ExactMeshStats {
public:
    explicit ExactMeshStats(double diagonal);

    void addMesh(const MeshRecord& record);
    EdgeTopology topology() const;

    const AreaVolume& sums() const { return sums_; }
    bool boxEmpty() const { return boxMin_[0] > boxMax_[0]; }
    const double* boxMin() const { return boxMin_; }
    const double* boxMax() const { return boxMax_; }
    // False once the vertex numbers outgrow the edge keys; the topology is then unknown.
    bool topologyValid() const { return topologyValid_; }

private:
    uint32_t vertexOf(const double* world);
    void countEdge(uint32_t a, uint32_t b);
    void growVertexTable();
    void growEdgeTable();

    double scale_;
    AreaVolume sums_;
    double boxMin_[3], boxMax_[3];
    bool topologyValid_ = true;
    // Open addressing: vertex slots hold vertex number + 1 (0 empty), keys 3 per vertex.
    std::vector<uint32_t> vertexSlots_;
    std::vector<double> vertexKeys_;
    uint32_t vertexCount_ = 0;
    // Edge slots hold key + 1 (0 empty) and how the objects use the edge.
    std::vector<uint64_t> edgeSlots_;
    std::vector<EdgeUse> edgeUses_;
    uint32_t edgeCount_ = 0;
    uint32_t objectCount_ = 0;
};

}  // namespace kestrune::kernel
