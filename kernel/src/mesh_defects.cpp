/*
 * Finds open and non-manifold edges across a set of mesh records and groups them into connected
 * regions. step() gathers the usable triangles in slices, giving each vertex it meets a point
 * number and a grid key. finish() runs the steps still due, welds the points that share a grid
 * cell, collects the uses of each edge and builds the regions from the faulty ones. On the way
 * corners_ changes from point numbers to welded vertex numbers, and the working arrays are
 * released, so finish() gives its full result only once.
 */
#include "kernel/mesh_defects.hpp"

#include <algorithm>
#include <numeric>

#include "kernel/key_sort.hpp"
#include "union_find.hpp"

namespace kestrune::kernel {
namespace {

// Covers the vertices of all records in world space, whether a triangle uses them or not, so that
// one grid serves every record.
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

// Sorts one vertex's bucket of (far end << 32 | corner occurrence) entries.
void sortBucket(uint64_t* first, uint64_t* last) {
    // Buckets of up to 24 entries are sorted by insertion, which is cheap at that size.
    if (last - first > 24) {
        std::sort(first, last);
        return;
    }
    for (uint64_t* i = first + 1; i < last; ++i) {
        const uint64_t v = *i;
        uint64_t* j = i;
        for (; j > first && *(j - 1) > v; --j) *j = *(j - 1);
        *j = v;
    }
}

struct DefectEdge {
    uint32_t occurrence;  // 3 t + k of the edge's first use: edges are output in this order
    uint32_t a, b;        // vertex numbers, a < b
    uint8_t kind;         // 1 open, 2 non-manifold
};

}  // namespace

constexpr uint32_t kNoPoint = UINT32_MAX;

// The initialisers of grid_ and cells_ read box_ and grid_, so the class must declare these
// members in that order.
DefectFinder::DefectFinder(std::span<const MeshRecord> records, double diagonal,
                           uint64_t max_triangles)
    : records_(records),
      limit_(max_triangles),
      box_(finiteBoxOf(records)),
      grid_(gridOf(box_, diagonal)),
      cells_(grid_, box_.hi, box_.empty()) {
    uint64_t vertices = 0;
    for (const MeshRecord& r : records) {
        total_ += soupTriangleBound(r);
        vertices += r.positions.size() / 3;
    }
    // Bounds only the memory reserved up front, at 2^24 triangles; longer input makes the vectors
    // grow.
    const auto expected =
        static_cast<std::size_t>(std::min<uint64_t>(std::min(total_, limit_), uint64_t{1} << 24));
    const auto points = static_cast<std::size_t>(std::min<uint64_t>(vertices, 3 * uint64_t{expected}));
    corners_.reserve(3 * expected);
    pointKeys_.reserve(points);
    pointSources_.reserve(2 * points);
}

uint64_t DefectFinder::progressDenominator() const {
    // At least 1, so progress can be divided by it even without triangles.
    return std::max<uint64_t>(1, std::min(total_, limit_));
}

// localPoints_ holds 0 for a vertex not met yet, its point number plus 1 once met, and kNoPoint if
// its position is not finite. A vertex shared by six triangles is therefore transformed and keyed
// once.
uint32_t DefectFinder::pointOf(std::size_t v) {
    uint32_t& id = localPoints_[v];
    if (id == 0) {
        const MeshRecord& r = records_[record_];
        const WorldPoint p = toWorld(r.matrixWorld, r.positions.data() + 3 * v);
        if (isFinitePoint(p)) {
            pointKeys_.push_back(cells_.key(grid_, p.x, p.y, p.z));
            pointSources_.push_back(static_cast<uint32_t>(record_));
            pointSources_.push_back(static_cast<uint32_t>(v));
            id = static_cast<uint32_t>(pointKeys_.size());
        } else {
            id = kNoPoint;
        }
    }
    return id == kNoPoint ? kNoPoint : id - 1;
}

// Here t counts examined triangles. With runs starting at 0, 10 and 25, triangle 12 finds 25 as
// the first start above it and steps back to the run at 10.
uint32_t DefectFinder::objectOf(uint64_t t) const {
    if (objectStarts_.size() == 1) return objectNumbers_[0];
    const auto run = std::upper_bound(objectStarts_.begin(), objectStarts_.end(), t) - objectStarts_.begin() - 1;
    return objectNumbers_[static_cast<std::size_t>(run)];
}

// Returns true when the budget ran out with triangles left, and the next call resumes at record_
// and triangle_. Only accepted triangles use up budget. A budget of 0 makes no progress while
// triangles remain, so looping on it would not end.
bool DefectFinder::step(uint64_t budget) {
    uint64_t done_now = 0;
    while (!done_ && record_ < records_.size()) {
        const MeshRecord& r = records_[record_];
        const std::size_t tris = soupTriangleBound(r), vertices = r.positions.size() / 3;
        const uint32_t* idx = r.indices ? r.indices->data() : nullptr;
        if (triangle_ == 0 && localPoints_.size() != vertices) localPoints_.assign(vertices, 0);
        // Each record is one object of the per-object edge rule; objects are numbered from 1.
        const auto object = static_cast<uint32_t>(record_ + 1);
        while (triangle_ < tris) {
            // Checked only with another triangle waiting, so input that ends exactly at the limit
            // is not marked truncated.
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
                // A triangle with an index out of range is passed over without entering any count.
                if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
            }
            const uint32_t pa = pointOf(i0), pb = pointOf(i1), pc = pointOf(i2);
            if (pa == kNoPoint || pb == kNoPoint || pc == kNoPoint) {
                ++nonFinite_;
                continue;
            }
            // A run opens at a record's first accepted triangle. Records without one get no run,
            // which keeps the starts strictly ascending for the search in objectOf.
            if (objectNumbers_.empty() || objectNumbers_.back() != object) {
                objectStarts_.push_back(examined_);
                objectNumbers_.push_back(object);
            }
            corners_.push_back(pa);
            corners_.push_back(pb);
            corners_.push_back(pc);
            ++examined_;
            ++done_now;
        }
        ++record_;
        triangle_ = 0;
        // Without this, a next record with the same vertex count would skip the assign above and
        // reuse these point numbers.
        localPoints_.clear();
    }
    done_ = true;
    return false;
}

MeshDefects DefectFinder::finish() {
    while (step(UINT64_MAX)) {
    }
    MeshDefects out;
    out.truncated = truncated_;
    out.examinedTriangles = examined_;
    out.totalTriangles = total_;
    out.nonFiniteTriangles = nonFinite_;

    // Weld: points of one grid cell are one vertex. The sort groups the cells; vertices are then
    // numbered in order of first touch (so nearby triangles use nearby numbers), and each
    // stands at the first point touched in its cell.
    std::vector<uint32_t> firstPoint;
    {
        const std::size_t points = pointKeys_.size();
        std::vector<KeyedIndex> sorted(points);
        for (std::size_t p = 0; p < points; ++p) sorted[p] = {pointKeys_[p], static_cast<uint32_t>(p)};
        // Swapping with an empty vector releases the memory at once, before the sort allocates its
        // second buffer; clear() would keep it.
        std::vector<uint64_t>().swap(pointKeys_);
        sortByKey(sorted, cells_.bits);
        std::vector<uint32_t> cellOfPoint(points);
        uint32_t cells = 0;
        for (std::size_t i = 0; i < points; ++i) {
            if (i > 0 && sorted[i].key != sorted[i - 1].key) ++cells;
            cellOfPoint[sorted[i].index] = cells;
        }
        std::vector<KeyedIndex>().swap(sorted);
        // cells is the highest cell number, not the count: sorted keys 4, 4, 9 give cells 0, 0, 1,
        // hence the + 1.
        std::vector<uint32_t> vertexOfCell(points == 0 ? 0 : cells + 1, kNoPoint);
        for (std::size_t p = 0; p < points; ++p) {
            uint32_t& vertex = vertexOfCell[cellOfPoint[p]];
            if (vertex == kNoPoint) {
                vertex = static_cast<uint32_t>(firstPoint.size());
                firstPoint.push_back(static_cast<uint32_t>(p));
            }
            // The entry turns from a cell into a vertex number in place, after its cell was read.
            // Points in cells 3, 1, 3 become vertices 0, 1, 0.
            cellOfPoint[p] = vertex;
        }
        for (uint32_t& c : corners_) c = cellOfPoint[c];
    }
    const std::size_t vertexCount = firstPoint.size();
    // Positions are worked out again from the records, so the records must stay valid until
    // finish() returns.
    const auto pointAt = [&](uint32_t vertex) {
        const uint32_t* source = pointSources_.data() + 2 * std::size_t{firstPoint[vertex]};
        const MeshRecord& r = records_[source[0]];
        return toWorld(r.matrixWorld, r.positions.data() + 3 * std::size_t{source[1]});
    };

    // Every use of an edge goes to the bucket of its lower vertex, as (higher vertex << 32 |
    // occurrence 3 t + k); a bucket sorted by that value lists each edge's uses in order.
    const std::size_t tris = corners_.size() / 3;
    const auto forEachEdge = [&](auto&& use) {
        for (std::size_t t = 0; t < tris; ++t) {
            const uint32_t* c = corners_.data() + 3 * t;
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t a = c[k], b = c[k == 2 ? 0 : k + 1];
                // An edge whose ends were welded together is dropped, but the rest of its triangle
                // still counts: corners a, a, c use the edge a-c twice.
                if (a == b) continue;
                use(std::min(a, b), std::max(a, b), static_cast<uint32_t>(3 * t + k));
            }
        }
    };
    std::vector<std::size_t> start(vertexCount + 1, 0);
    forEachEdge([&](uint32_t lo, uint32_t, uint32_t) { ++start[lo + 1]; });
    // Turns counts into bucket bounds: counts 2, 0, 3 give 0, 2, 2, 5, and bucket v runs from
    // start[v] up to start[v + 1].
    for (std::size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
    std::vector<uint64_t> uses(start[vertexCount]);
    {
        // A separate copy moves forward while filling, because start is needed unchanged to walk
        // the buckets later.
        std::vector<std::size_t> cursor(start.begin(), start.end() - 1);
        forEachEdge([&](uint32_t lo, uint32_t hi, uint32_t occurrence) {
            uses[cursor[lo]++] = (uint64_t{hi} << 32) | occurrence;
        });
    }
    std::vector<uint32_t>().swap(corners_);

    std::vector<DefectEdge> defects;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        uint64_t* first = uses.data() + start[v];
        uint64_t* last = uses.data() + start[v + 1];
        sortBucket(first, last);
        for (uint64_t* group = first; group < last;) {
            const uint32_t hi = static_cast<uint32_t>(*group >> 32);
            EdgeUse use;
            uint64_t* end = group;
            for (; end < last && static_cast<uint32_t>(*end >> 32) == hi; ++end) {
                // Dividing the occurrence by 3 gives the triangle: occurrence 7 is edge 1 of
                // triangle 2.
                use.countFor(objectOf(static_cast<uint32_t>(*end) / 3));
            }
            // An edge that is both branching and open counts as non-manifold only.
            const uint8_t kind = use.branching() ? 2 : use.open() ? 1 : 0;
            // The narrowing cast keeps the low half of the group's smallest entry, which is the
            // edge's first occurrence.
            if (kind != 0) defects.push_back({static_cast<uint32_t>(*group), static_cast<uint32_t>(v), hi, kind});
            group = end;
        }
    }
    std::vector<uint64_t>().swap(uses);
    std::sort(defects.begin(), defects.end(),
              [](const DefectEdge& x, const DefectEdge& y) { return x.occurrence < y.occurrence; });

    // Two separate sets, so an open and a non-manifold edge that meet at a vertex do not merge
    // their regions.
    UnionFind openGroups(vertexCount), nmGroups(vertexCount);
    for (const DefectEdge& e : defects) (e.kind == 2 ? nmGroups : openGroups).join(e.a, e.b);

    // Region numbers in order of each region's first edge; open regions come first.
    std::vector<uint32_t> regionOfRoot(vertexCount, UINT32_MAX);
    std::vector<uint32_t> openDegree(vertexCount, 0);
    // pass has the same values as DefectEdge::kind, which the test below relies on.
    for (int pass = 1; pass <= 2; ++pass) {
        UnionFind& groups = pass == 1 ? openGroups : nmGroups;
        // The second pass uses other groups, so roots from the first must not carry over.
        std::fill(regionOfRoot.begin(), regionOfRoot.end(), UINT32_MAX);
        for (const DefectEdge& e : defects) {
            if (e.kind != pass) continue;
            const uint32_t a = e.a, b = e.b;
            const WorldPoint wa = pointAt(a), wb = pointAt(b);
            const double pa[3] = {wa.x, wa.y, wa.z}, pb[3] = {wb.x, wb.y, wb.z};
            const uint32_t root = groups.find(a);
            if (regionOfRoot[root] == UINT32_MAX) {
                regionOfRoot[root] = static_cast<uint32_t>(out.regions.size());
                DefectRegion r{pass == 1 ? DefectRegion::kOpen : DefectRegion::kNonManifold,
                               0, 0, pass == 1, {INFINITY, INFINITY, INFINITY},
                               {-INFINITY, -INFINITY, -INFINITY}};
                out.regions.push_back(r);
            }
            const uint32_t region = regionOfRoot[root];
            // Taken only after the push_back above, which may move the regions and leave an
            // earlier reference dangling.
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
    std::size_t open = 0;
    // Runs after the degrees are complete. openRegion was filled in the order of defects, so the
    // counter stays in step with the open edges. In a chain the end vertices have degree 1, which
    // clears closedLoop; a ring of three edges keeps it.
    for (const DefectEdge& e : defects) {
        if (e.kind != 1) continue;
        DefectRegion& r = out.regions[out.openRegion[open++]];
        if (openDegree[e.a] != 2 || openDegree[e.b] != 2) r.closedLoop = false;
    }
    return out;
}

}  // namespace kestrune::kernel
