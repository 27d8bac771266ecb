// Section contour of world-space meshes cut by one plane: triangle-plane cut segments
// projected onto the plane's drawing axes (millimetres), chained into open or closed
// polylines by joining endpoints on a 0.001 mm key grid.
//
// Contract: addMesh reads the record's arrays only during the call; the cutter keeps its
// own segments. chain() is deterministic: the same meshes in the same order give the same
// polylines. Triangles with an index beyond their record's vertices are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/triangle_bvh.hpp"
#include "kernel/triangle_soup.hpp"

namespace kestrune::kernel {

// Drawing coordinates of a world point p: u = uSign * p[uAxis] * mmPerUnit, and likewise v.
struct SectionProjection {
    int uAxis;
    double uSign;
    int vAxis;
    double vSign;
    double mmPerUnit;
};

struct SectionContour {
    std::vector<double> points;            // u, v per point, all polylines one after another
    std::vector<uint32_t> polylineStarts;  // first point of each polyline, then the point count
    std::vector<uint8_t> closed;           // 1 per closed polyline (its last point is not repeated)
    double minU = 0, minV = 0, maxU = 0, maxV = 0;  // bounds of every segment endpoint
    uint32_t segmentCount = 0;
};

class SectionCutter {
public:
    // epsilon: signed distances are pushed at least this far from zero before the side test,
    // so a vertex on the plane counts as lying on its positive side.
    SectionCutter(ClipPlane plane, SectionProjection projection, double epsilon);

    // Cuts every triangle of the record; keeps segments longer than 0.0001 mm.
    void addMesh(const MeshRecord& record);

    uint32_t segmentCount() const { return static_cast<uint32_t>(segments_.size() / 4); }

    // Polylines: each unused segment starts one, extended at its tail and then its head through
    // the first unused segment listed under the end point's key; a polyline of 3 or more points
    // whose ends are closer than 0.01 mm is closed.
    SectionContour chain() const;

private:
    ClipPlane plane_;
    SectionProjection projection_;
    double epsilon_;
    std::vector<double> segments_;  // u0, v0, u1, v1 per segment
};

}  // namespace kestrune::kernel
