// Wall-thickness map of world-space meshes: for every vertex a ray from just inside the
// surface along the reversed normal; the first opposite surface gives the thickness, shared
// by the vertices of one (grid cell, normal bucket) pair, and coloured red - amber - green
// up to the reference thickness (slate where the ray escapes).
//
// Contract: the records' arrays (and the optional normals, 3 per vertex) must outlive the
// mapper. Triangles with a NaN or infinite corner are left out of the tree and the box; a
// vertex with such a position, or with a degenerate normal, gets no thickness (slate).
// The result is deterministic and does not depend on how the work is cut into steps.
//
// The work splits over threads: one builds the tree over `thicknessSoup` (handed over as its
// parts), one finds for every vertex the first vertex with its key (`thicknessCells`), each
// ThicknessShare casts the rays of a range of vertices, and `summarizeThickness` gives the
// shared values to the other vertices and colours them; the result equals the mapper's.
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

// The grid of the keys and the ray's reach, set by the box of the tree's corners.
struct ThicknessFrame {
    ThicknessConstants constants{};
    double min[3] = {0, 0, 0};

    ThicknessFrame(std::span<const float> finiteSoup, uint64_t vertices, double diagonal);
    // (grid cell, normal bucket) of a world point and its unit normal.
    uint64_t key(const double p[3], const double n[3]) const;
    // Thickness under the point, -1 where the ray escapes.
    float cast(const TriangleBvh& tree, const double p[3], const double n[3]) const;
};

// The records' vertices by global number (records in order): world position and unit world
// normal (the given normals, else plain vertex normals).
class ThicknessVertices {
public:
    ThicknessVertices(std::span<const MeshRecord> records,
                      std::span<const std::optional<std::span<const float>>> normals);
    uint64_t total() const { return total_; }
    std::size_t recordOf(uint64_t global) const;
    uint64_t recordStart(std::size_t record) const { return recordStart_[record]; }
    // False for a vertex with no thickness (non-finite position, degenerate normal).
    bool at(uint64_t global, double p[3], double n[3]);

private:
    void enter(std::size_t record);

    std::span<const MeshRecord> records_;
    std::span<const std::optional<std::span<const float>>> normalsIn_;
    std::vector<uint64_t> recordStart_;
    uint64_t total_ = 0;
    std::size_t record_ = static_cast<std::size_t>(-1);
    std::vector<float> normals_;  // of record_
    double normalMatrix_[9] = {};
};

class ThicknessMapper {
public:
    // normals: per record, its vertex normals or nullopt (plain vertex normals are computed).
    ThicknessMapper(std::span<const MeshRecord> records,
                    std::span<const std::optional<std::span<const float>>> normals,
                    double diagonal);

    const ThicknessConstants& constants() const { return frame_.constants; }
    uint64_t totalVertices() const { return vertices_.total(); }
    uint64_t doneVertices() const { return done_; }

    // Colours up to `budget` more vertices; false once every vertex is coloured.
    bool step(uint64_t budget);

    // r, g, b per vertex of the record (complete once step returned false).
    const std::vector<float>& colors(std::size_t record) const { return colors_[record]; }
    // Smallest positive thickness found, 0 when none.
    double minThickness() const { return minThickness_ == INFINITY ? 0 : minThickness_; }
    const TriangleBvh& tree() const { return bvh_; }

private:
    float thicknessAt(const double p[3], const double n[3]);

    std::span<const MeshRecord> records_;
    ThicknessVertices vertices_;
    TriangleBvh bvh_;
    ThicknessFrame frame_;
    uint64_t done_ = 0;
    std::vector<std::vector<float>> colors_;
    double minThickness_ = INFINITY;
    std::vector<uint64_t> cacheKeys_;   // key + 1, 0 empty
    std::vector<float> cacheValues_;
    std::size_t cacheCount_ = 0;
};

// The finite triangles of the records, the soup the tree is built over.
std::vector<float> thicknessSoup(std::span<const MeshRecord> records);

// Per vertex (global number), the first vertex with the same key, whose thickness it takes;
// a vertex with no thickness is its own. madeNormals, when given, receives per record the
// plain vertex normals made for it (empty where its normals were given): the shares can take
// them as given normals instead of making them again.
std::vector<uint32_t> thicknessCells(std::span<const MeshRecord> records,
                                     std::span<const std::optional<std::span<const float>>> normals,
                                     double diagonal, std::vector<std::vector<float>>* madeNormals = nullptr);

// One share: rays for a range of vertices against a tree built elsewhere from thicknessSoup.
class ThicknessShare {
public:
    // cells: thicknessCells of the records computed elsewhere (anything else is ignored and
    // they are computed here).
    ThicknessShare(std::span<const MeshRecord> records,
                   std::span<const std::optional<std::span<const float>>> normals, double diagonal,
                   TriangleBvh tree, std::span<const uint32_t> cells);

    const ThicknessConstants& constants() const { return frame_.constants; }
    uint64_t totalVertices() const { return end_ - first_; }
    uint64_t doneVertices() const { return next_ - first_; }
    // Moves on to vertices first .. end - 1 (their values replace the last range's).
    void measureRange(uint64_t first, uint64_t end);
    bool step(uint64_t budget);
    // Per vertex of the range: thickness, -1 for none, NaN where an earlier vertex's is taken.
    std::span<const float> values() const { return values_; }

private:
    ThicknessVertices vertices_;
    TriangleBvh bvh_;
    ThicknessFrame frame_;
    std::vector<uint32_t> firstOfKey_;
    uint64_t first_ = 0, end_ = 0, next_ = 0;
    std::vector<float> values_;
};

struct ThicknessSummary {
    std::vector<std::vector<float>> colors;  // per record, 3 floats per vertex
    double minThickness = 0;
    double reference = 0;
};

// The shares' values joined in vertex order, with thicknessCells and each record's vertices:
// the colours and smallest thickness the mapper gives.
ThicknessSummary summarizeThickness(std::span<const float> values, std::span<const uint32_t> firstOfKey,
                                    std::span<const std::size_t> recordVertices, double reference);

// Plain per-vertex normals (unnormalised sum of the face normals of the triangles using the
// vertex), normalised; triangles with an index beyond the vertices are skipped.
std::vector<float> plainVertexNormals(std::span<const float> positions,
                                      std::optional<std::span<const uint32_t>> indices);

}  // namespace kestrune::kernel
