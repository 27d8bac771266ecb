// Wall-thickness map of world-space meshes: for every vertex a ray from just inside the
// surface along the reversed normal; the first opposite surface gives the thickness, shared
// by the vertices of one (grid cell, normal bucket) pair, and coloured red - amber - green
// up to the reference thickness (slate where the ray escapes).
//
// Contract: the records' arrays (and the optional normals, 3 per vertex) must outlive the
// mapper. Triangles with a NaN or infinite corner are left out of the tree and the box; a
// vertex with such a position, or with a degenerate normal, gets no thickness (slate).
// The result is deterministic and does not depend on how the work is cut into steps.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/triangle_bvh.hpp"
#include "kernel/triangle_soup.hpp"

namespace kestrune::kernel {

struct ThicknessConstants {
    double diagonal;      // D = max(box diagonal, requested diagonal, 1e-6)
    uint32_t grid;        // 128 above 180000 vertices, else 256
    double reference;     // max(0.08 D, 0.001): thickness at the top of the scale
    double offset;        // max(D 1e-4, 1e-5): ray start inside the surface
    double maxLength;     // 1.5 D
};

// Colour of a thickness (negative: none found) on the scale up to `reference`.
void thicknessColor(double thickness, double reference, float* rgb);

class ThicknessMapper {
public:
    // normals: per record, its vertex normals or nullopt (plain vertex normals are computed).
    ThicknessMapper(std::span<const MeshRecord> records,
                    std::span<const std::optional<std::span<const float>>> normals,
                    double diagonal);

    const ThicknessConstants& constants() const { return k_; }
    uint64_t totalVertices() const { return total_; }
    uint64_t doneVertices() const { return done_; }

    // Colours up to `budget` more vertices; false once every vertex is coloured.
    bool step(uint64_t budget);

    // r, g, b per vertex of the record (complete once step returned false).
    const std::vector<float>& colors(std::size_t record) const { return colors_[record]; }
    // Smallest positive thickness found, 0 when none.
    double minThickness() const { return minThickness_ == INFINITY ? 0 : minThickness_; }
    const TriangleBvh& tree() const { return bvh_; }

private:
    void beginRecord();
    float thicknessAt(const double p[3], const double n[3]);

    std::span<const MeshRecord> records_;
    std::span<const std::optional<std::span<const float>>> normalsIn_;
    TriangleBvh bvh_;
    ThicknessConstants k_{};
    double min_[3] = {0, 0, 0};
    uint64_t total_ = 0, done_ = 0;
    std::size_t record_ = 0, vertex_ = 0;
    bool recordReady_ = false;
    std::vector<float> recordNormals_;  // normals of the current record
    double normalMatrix_[9] = {};
    std::vector<std::vector<float>> colors_;
    double minThickness_ = INFINITY;
    std::vector<uint64_t> cacheKeys_;   // key + 1, 0 empty
    std::vector<float> cacheValues_;
    std::size_t cacheCount_ = 0;
};

// Plain per-vertex normals (unnormalised sum of the face normals of the triangles using the
// vertex), normalised; triangles with an index beyond the vertices are skipped.
std::vector<float> plainVertexNormals(std::span<const float> positions,
                                      std::optional<std::span<const uint32_t>> indices);

}  // namespace kestrune::kernel
