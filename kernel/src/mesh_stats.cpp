/*
 * Measures triangle meshes in world space: area, signed volume, bounding box, and how edges are
 * shared once corners that round to the same grid point are merged. Each triangle is transformed
 * by its mesh's matrix and fed to running sums; its corners are then numbered through one hash
 * table and the edges between those numbers counted in another. Meshes share these tables, so a
 * vertex met in two meshes is one entry. Past the vertex limit for edge keys, topology counting
 * stops while the other measures go on.
 */
#include "kernel/mesh_stats.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "kernel/point_hash.hpp"
#include "kernel/quantize.hpp"

namespace kestrune::kernel {
namespace {

struct Point {
    double x, y, z;
};

// The matrix is column-major with the translation in m[12] to m[14]; the bottom row is not read,
// so it must be affine.
inline Point transform(const std::array<double, 16>& m, const float* p) {
    const double x = p[0], y = p[1], z = p[2];
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// Calls fn(A, B, C) with the world corners of every triangle whose indices are in range.
template <typename Fn>
void forEachWorldTriangle(const MeshRecord& record, Fn&& fn) {
    const std::size_t vertices = record.positions.size() / 3;
    const std::size_t tris = soupTriangleBound(record);
    const float* p = record.positions.data();
    const auto& m = record.matrixWorld;
    const uint32_t* idx = record.indices ? record.indices->data() : nullptr;
    for (std::size_t t = 0; t < tris; ++t) {
        std::size_t i0 = 3 * t, i1 = i0 + 1, i2 = i0 + 2;
        if (idx) {
            i0 = idx[3 * t];
            i1 = idx[3 * t + 1];
            i2 = idx[3 * t + 2];
            if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
        }
        fn(transform(m, p + 3 * i0), transform(m, p + 3 * i1), transform(m, p + 3 * i2));
    }
}

// The volume term is the signed tetrahedron between the triangle and the origin, so the total is
// the enclosed volume only for a closed, consistently wound surface. Corners (1,0,0), (0,1,0),
// (0,0,1) add an area of about 0.866 and, with sign 1, a volume of 1/6.
inline void addTriangle(const Point& a, const Point& b, const Point& c, double sign,
                        AreaVolume& acc) {
    const double abx = b.x - a.x, aby = b.y - a.y, abz = b.z - a.z;
    const double acx = c.x - a.x, acy = c.y - a.y, acz = c.z - a.z;
    const double nx = aby * acz - abz * acy, ny = abz * acx - abx * acz, nz = abx * acy - aby * acx;
    acc.area += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    const double triple = a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) +
                          a.z * (b.x * c.y - b.y * c.x);
    acc.signedVolume += sign * triple / 6.0;
}

// Rounded coordinate with -0 folded into +0 and every NaN made one value, so that equal
// coordinates (as text would show them) have equal bits.
inline double gridCoordinate(double v, double scale) {
    const double r = roundHalfUp(v * scale) + 0.0;
    return std::isnan(r) ? std::numeric_limits<double>::quiet_NaN() : r;
}

inline uint64_t bitsOf(double v) { return std::bit_cast<uint64_t>(v); }

// Must be a power of two, since slots are picked by masking a hash with size - 1; doubling keeps
// it so.
constexpr std::size_t kInitialSlots = 1024;

}  // namespace

// A mirroring matrix has a negative determinant and reverses triangle winding, which would flip
// the volume; the returned sign undoes that. Zero and NaN determinants give 1.
double mirrorSign(const std::array<double, 16>& m) {
    const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                       m[8] * (m[1] * m[6] - m[2] * m[5]);
    return det < 0 ? -1.0 : 1.0;
}

// A diagonal of 2 gives 50000 grid steps per unit. A tiny, zero or NaN diagonal takes the fixed
// scale instead of dividing.
double statsGridScale(double diagonal) { return diagonal > 1e-9 ? 100000.0 / diagonal : 10000.0; }

void accumulateAreaVolume(const MeshRecord& record, AreaVolume& acc) {
    const double sign = mirrorSign(record.matrixWorld);
    forEachWorldTriangle(record, [&](const Point& a, const Point& b, const Point& c) {
        addTriangle(a, b, c, sign, acc);
    });
}

ExactMeshStats::ExactMeshStats(double diagonal)
    : scale_(statsGridScale(diagonal)),
      boxMin_{INFINITY, INFINITY, INFINITY},
      boxMax_{-INFINITY, -INFINITY, -INFINITY},
      vertexSlots_(kInitialSlots, 0),
      edgeSlots_(kInitialSlots, 0),
      edgeUses_(kInitialSlots) {}

void ExactMeshStats::addMesh(const MeshRecord& record) {
    ++objectCount_;
    const double sign = mirrorSign(record.matrixWorld);
    forEachWorldTriangle(record, [&](const Point& a, const Point& b, const Point& c) {
        for (const Point* p : {&a, &b, &c}) {
            // fmin and fmax ignore a NaN operand, so a NaN coordinate leaves the box as it was.
            boxMin_[0] = std::fmin(boxMin_[0], p->x);
            boxMin_[1] = std::fmin(boxMin_[1], p->y);
            boxMin_[2] = std::fmin(boxMin_[2], p->z);
            boxMax_[0] = std::fmax(boxMax_[0], p->x);
            boxMax_[1] = std::fmax(boxMax_[1], p->y);
            boxMax_[2] = std::fmax(boxMax_[2], p->z);
        }
        addTriangle(a, b, c, sign, sums_);
        // This leaves only the lambda: later triangles still reach the box and sums above.
        if (!topologyValid_) return;
        const uint32_t va = vertexOf(&a.x), vb = vertexOf(&b.x), vc = vertexOf(&c.x);
        if (vertexCount_ > kMaxEdgeKeyVertices) {
            topologyValid_ = false;
            return;
        }
        countEdge(va, vb);
        countEdge(vb, vc);
        countEdge(vc, va);
    });
}

// Linear probing; entries hold id + 1 because 0 marks an empty slot, so entry 5 means id 4, with
// its key at vertexKeys_[12] to [14].
uint32_t ExactMeshStats::vertexOf(const double* world) {
    const double key[3] = {gridCoordinate(world[0], scale_), gridCoordinate(world[1], scale_),
                           gridCoordinate(world[2], scale_)};
    const std::size_t mask = vertexSlots_.size() - 1;
    std::size_t slot = hashKey3(key) & mask;
    while (true) {
        const uint32_t entry = vertexSlots_[slot];
        if (entry == 0) break;
        const double* other = vertexKeys_.data() + std::size_t{3} * (entry - 1);
        // Compared as bits because NaN never equals itself; by value, each NaN corner would become
        // a new vertex.
        if (bitsOf(other[0]) == bitsOf(key[0]) && bitsOf(other[1]) == bitsOf(key[1]) &&
            bitsOf(other[2]) == bitsOf(key[2])) {
            return entry - 1;
        }
        slot = (slot + 1) & mask;
    }
    const uint32_t id = vertexCount_++;
    vertexSlots_[slot] = id + 1;
    vertexKeys_.insert(vertexKeys_.end(), key, key + 3);
    // Staying at most half full guarantees that a probe meets an empty slot: with 1024 slots, the
    // 513th vertex triggers growth.
    if (std::size_t{vertexCount_} * 2 > vertexSlots_.size()) growVertexTable();
    return id;
}

void ExactMeshStats::growVertexTable() {
    std::vector<uint32_t> slots(vertexSlots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (uint32_t id = 0; id < vertexCount_; ++id) {
        std::size_t slot = hashKey3(vertexKeys_.data() + std::size_t{3} * id) & mask;
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        slots[slot] = id + 1;
    }
    vertexSlots_.swap(slots);
}

void ExactMeshStats::countEdge(uint32_t a, uint32_t b) {
    if (a == b) return;
    // The shift by one keeps key 0 apart from the empty-slot mark.
    const uint64_t stored = edgeKey(a, b) + 1;
    const std::size_t mask = edgeSlots_.size() - 1;
    std::size_t slot = mixHash(stored) & mask;
    while (edgeSlots_[slot] != 0 && edgeSlots_[slot] != stored) slot = (slot + 1) & mask;
    if (edgeSlots_[slot] == stored) {
        edgeUses_[slot].countFor(objectCount_);
        return;
    }
    edgeSlots_[slot] = stored;
    edgeUses_[slot] = EdgeUse{};
    edgeUses_[slot].countFor(objectCount_);
    if (std::size_t{++edgeCount_} * 2 > edgeSlots_.size()) growEdgeTable();
}

void ExactMeshStats::growEdgeTable() {
    std::vector<uint64_t> slots(edgeSlots_.size() * 2, 0);
    std::vector<EdgeUse> uses(slots.size());
    const std::size_t mask = slots.size() - 1;
    for (std::size_t old = 0; old < edgeSlots_.size(); ++old) {
        if (edgeSlots_[old] == 0) continue;
        std::size_t slot = mixHash(edgeSlots_[old]) & mask;
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        slots[slot] = edgeSlots_[old];
        // Use counts sit at the same index as their key, so both must move together.
        uses[slot] = edgeUses_[old];
    }
    edgeSlots_.swap(slots);
    edgeUses_.swap(uses);
}

EdgeTopology ExactMeshStats::topology() const {
    EdgeTopology t;
    t.vertices = vertexCount_;
    t.edges = edgeCount_;
    for (std::size_t slot = 0; slot < edgeSlots_.size(); ++slot) {
        if (edgeSlots_[slot] == 0) continue;
        if (edgeUses_[slot].open()) ++t.openEdges;
        if (edgeUses_[slot].branching()) ++t.nonManifoldEdges;
    }
    return t;
}

}  // namespace kestrune::kernel
