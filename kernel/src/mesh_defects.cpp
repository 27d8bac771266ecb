#include "kernel/mesh_defects.hpp"

#include <algorithm>
#include <numeric>

#include "kernel/point_hash.hpp"

namespace kestrune::kernel {
namespace {

constexpr std::size_t kInitialSlots = 1024;

FiniteBox finiteBoxOf(std::span<const MeshRecord> records) {
    FiniteBox box;
    for (const MeshRecord& r : records) {
        const std::size_t vertices = r.positions.size() / 3;
        for (std::size_t v = 0; v < vertices; ++v) box.add(toWorld(r.matrixWorld, r.positions.data() + 3 * v));
    }
    return box;
}

QuantGrid gridOf(const FiniteBox& box, double diagonal) {
    if (box.empty()) return QuantGrid(0, 0, 0, 0, diagonal);
    return QuantGrid(box.lo[0], box.lo[1], box.lo[2], box.diagonal(), diagonal);
}

// Union-find over vertex numbers, for grouping defect edges into regions.
struct Groups {
    std::vector<uint32_t> parent;
    explicit Groups(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    uint32_t find(uint32_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    }
    void join(uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

}  // namespace

constexpr uint32_t kNoVertex = UINT32_MAX;

DefectFinder::DefectFinder(std::span<const MeshRecord> records, double diagonal,
                           uint64_t max_triangles)
    : records_(records), limit_(max_triangles), grid_(gridOf(finiteBoxOf(records), diagonal)) {
    for (const MeshRecord& r : records) total_ += soupTriangleBound(r);
    // A closed mesh has about half as many vertices and 1.5 times as many edges as
    // triangles: sizing the tables for that up front saves the rehashes on the way.
    const auto expected =
        static_cast<std::size_t>(std::min<uint64_t>(std::min(total_, limit_), uint64_t{1} << 24));
    std::size_t vertexSlots = kInitialSlots, edgeSlots = kInitialSlots;
    while (vertexSlots < expected) vertexSlots *= 2;
    while (edgeSlots < 3 * expected) edgeSlots *= 2;
    vertexSlots_.assign(vertexSlots, Slot{0, 0});
    edgeSlots_.assign(edgeSlots, Slot{0, 0});
    vertexPoints_.reserve(3 * (expected / 2 + 16));
    edgeEnds_.reserve(3 * expected + 32);
    edgeUses_.reserve(3 * expected / 2 + 16);
}

uint64_t DefectFinder::progressDenominator() const {
    return std::max<uint64_t>(1, std::min(total_, limit_));
}

uint32_t DefectFinder::localVertex(std::size_t v) {
    uint32_t& id = localIds_[v];
    if (id == 0) {
        const MeshRecord& r = records_[record_];
        const WorldPoint p = toWorld(r.matrixWorld, r.positions.data() + 3 * v);
        id = isFinitePoint(p) ? vertexOf(p) + 1 : kNoVertex;
    }
    return id == kNoVertex ? kNoVertex : id - 1;
}

bool DefectFinder::step(uint64_t budget) {
    uint64_t done_now = 0;
    while (!done_ && record_ < records_.size()) {
        const MeshRecord& r = records_[record_];
        const std::size_t tris = soupTriangleBound(r), vertices = r.positions.size() / 3;
        const uint32_t* idx = r.indices ? r.indices->data() : nullptr;
        if (triangle_ == 0 && localIds_.size() != vertices) localIds_.assign(vertices, 0);
        while (triangle_ < tris) {
            if (examined_ >= limit_) {
                truncated_ = true;
                done_ = true;
                return false;
            }
            if (done_now >= budget) return true;
            const std::size_t t = triangle_++;
            std::size_t i0 = 3 * t, i1 = i0 + 1, i2 = i0 + 2;
            if (idx) {
                i0 = idx[3 * t];
                i1 = idx[3 * t + 1];
                i2 = idx[3 * t + 2];
                if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
            }
            const uint32_t va = localVertex(i0), vb = localVertex(i1), vc = localVertex(i2);
            if (va == kNoVertex || vb == kNoVertex || vc == kNoVertex) {
                ++nonFinite_;
                continue;
            }
            countEdge(va, vb);
            countEdge(vb, vc);
            countEdge(vc, va);
            ++examined_;
            ++done_now;
        }
        ++record_;
        triangle_ = 0;
        localIds_.clear();
    }
    done_ = true;
    return false;
}

uint32_t DefectFinder::vertexOf(const WorldPoint& p) {
    const uint64_t stored = grid_.cellKey(p.x, p.y, p.z) + 1;
    const std::size_t mask = vertexSlots_.size() - 1;
    std::size_t slot = mixHash(stored) & mask;
    while (vertexSlots_[slot].key != 0) {
        if (vertexSlots_[slot].key == stored) return vertexSlots_[slot].id;
        slot = (slot + 1) & mask;
    }
    const auto id = static_cast<uint32_t>(vertexPoints_.size() / 3);
    vertexSlots_[slot] = Slot{stored, id};
    vertexPoints_.insert(vertexPoints_.end(), {p.x, p.y, p.z});
    if (std::size_t{id + 1} * 2 > vertexSlots_.size()) grow(vertexSlots_);
    return id;
}

void DefectFinder::grow(std::vector<Slot>& slots) {
    std::vector<Slot> bigger(slots.size() * 2, Slot{0, 0});
    const std::size_t mask = bigger.size() - 1;
    for (const Slot& s : slots) {
        if (s.key == 0) continue;
        std::size_t slot = mixHash(s.key) & mask;
        while (bigger[slot].key != 0) slot = (slot + 1) & mask;
        bigger[slot] = s;
    }
    slots.swap(bigger);
}

void DefectFinder::countEdge(uint32_t a, uint32_t b) {
    if (a == b) return;
    const uint64_t stored = edgeKey(a, b) + 1;
    const std::size_t mask = edgeSlots_.size() - 1;
    std::size_t slot = mixHash(stored) & mask;
    while (edgeSlots_[slot].key != 0 && edgeSlots_[slot].key != stored) slot = (slot + 1) & mask;
    // Each record is one object of the per-object edge rule; objects are numbered from 1.
    const auto object = static_cast<uint32_t>(record_ + 1);
    if (edgeSlots_[slot].key == stored) {
        edgeUses_[edgeSlots_[slot].id].countFor(object);
        return;
    }
    const auto id = static_cast<uint32_t>(edgeUses_.size());
    edgeSlots_[slot] = Slot{stored, id};
    edgeEnds_.insert(edgeEnds_.end(), {std::min(a, b), std::max(a, b)});
    edgeUses_.emplace_back().countFor(object);
    if (std::size_t{id + 1} * 2 > edgeSlots_.size()) grow(edgeSlots_);
}

MeshDefects DefectFinder::finish() {
    while (step(UINT64_MAX)) {
    }
    MeshDefects out;
    out.truncated = truncated_;
    out.examinedTriangles = examined_;
    out.totalTriangles = total_;
    out.nonFiniteTriangles = nonFinite_;

    const std::size_t vertexCount = vertexPoints_.size() / 3;
    Groups openGroups(vertexCount), nmGroups(vertexCount);
    std::vector<uint8_t> kind(edgeUses_.size(), 0);  // 1 open, 2 non-manifold
    for (std::size_t e = 0; e < edgeUses_.size(); ++e) {
        const uint32_t a = edgeEnds_[2 * e], b = edgeEnds_[2 * e + 1];
        if (edgeUses_[e].branching()) {
            kind[e] = 2;
            nmGroups.join(a, b);
        } else if (edgeUses_[e].open()) {
            kind[e] = 1;
            openGroups.join(a, b);
        }
    }

    // Region numbers in order of each region's first edge; open regions come first.
    std::vector<uint32_t> regionOfRoot(vertexCount, UINT32_MAX);
    std::vector<uint32_t> openDegree(vertexCount, 0);
    for (int pass = 1; pass <= 2; ++pass) {
        Groups& groups = pass == 1 ? openGroups : nmGroups;
        std::fill(regionOfRoot.begin(), regionOfRoot.end(), UINT32_MAX);
        for (std::size_t e = 0; e < edgeUses_.size(); ++e) {
            if (kind[e] != pass) continue;
            const uint32_t a = edgeEnds_[2 * e], b = edgeEnds_[2 * e + 1];
            const double* pa = vertexPoints_.data() + 3 * std::size_t{a};
            const double* pb = vertexPoints_.data() + 3 * std::size_t{b};
            const uint32_t root = groups.find(a);
            if (regionOfRoot[root] == UINT32_MAX) {
                regionOfRoot[root] = static_cast<uint32_t>(out.regions.size());
                DefectRegion r{pass == 1 ? DefectRegion::kOpen : DefectRegion::kNonManifold,
                               0, 0, pass == 1, {INFINITY, INFINITY, INFINITY},
                               {-INFINITY, -INFINITY, -INFINITY}};
                out.regions.push_back(r);
            }
            const uint32_t region = regionOfRoot[root];
            DefectRegion& r = out.regions[region];
            ++r.edges;
            const double dx = pb[0] - pa[0], dy = pb[1] - pa[1], dz = pb[2] - pa[2];
            r.length += std::sqrt(dx * dx + dy * dy + dz * dz);
            for (int k = 0; k < 3; ++k) {
                r.lo[k] = std::min({r.lo[k], pa[k], pb[k]});
                r.hi[k] = std::max({r.hi[k], pa[k], pb[k]});
            }
            auto& positions = pass == 1 ? out.openPositions : out.nmPositions;
            for (const double* q : {pa, pb}) {
                for (int k = 0; k < 3; ++k) positions.push_back(static_cast<float>(q[k]));
            }
            (pass == 1 ? out.openRegion : out.nmRegion).push_back(region);
            if (pass == 1) {
                ++openDegree[a];
                ++openDegree[b];
            }
        }
    }
    out.openEdges = static_cast<uint32_t>(out.openRegion.size());
    out.nonManifoldEdges = static_cast<uint32_t>(out.nmRegion.size());
    // A loop: every vertex of the region meets exactly two of its open edges.
    for (std::size_t e = 0, open = 0; e < edgeUses_.size(); ++e) {
        if (kind[e] != 1) continue;
        DefectRegion& r = out.regions[out.openRegion[open++]];
        if (openDegree[edgeEnds_[2 * e]] != 2 || openDegree[edgeEnds_[2 * e + 1]] != 2) r.closedLoop = false;
    }
    return out;
}

}  // namespace kestrune::kernel
