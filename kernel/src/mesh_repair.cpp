// The repair pipeline of one mesh: weld, clean, orient, fill holes, order by group, rebuild
// normals. Topology works on position ids (one per grid cell); output triangles refer to
// output vertices (one per position id and distinct UV and colour).
#include "kernel/mesh_repair.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "id_table.hpp"
#include "kernel/crease_normals.hpp"
#include "kernel/key_sort.hpp"
#include "kernel/point_hash.hpp"
#include "kernel/quantize.hpp"
#include "union_find.hpp"

namespace kestrune::kernel {
namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr double kInsideOutOpenShare = 0.15;
constexpr double kInsideOutVolume = -1e-12;
constexpr std::size_t kMinInsideOutPiece = 4;
constexpr uint32_t kMaxWalkSteps = 246;

// Bits of a float with -0 folded into +0, so equal values give equal keys.
uint32_t floatBits(float f) { return f == 0 ? 0u : std::bit_cast<uint32_t>(f); }

bool finitePoint(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

constexpr int kRecentBits = 13;
constexpr std::size_t kRecentPoints = std::size_t{1} << kRecentBits;  // small enough to stay in the L2 cache

struct RecentPoint {
    uint32_t bits[3];
    uint32_t miss;  // the point's number among the misses of this cache
};

struct Welded {
    std::vector<uint32_t> outOf;        // input vertex -> output vertex, kNone when dropped
    std::vector<uint32_t> pidOf;        // output vertex -> position id
    std::vector<float> pidPositions;    // 3 per position id: the first point of its cell
    std::vector<float> positions;       // 3 per output vertex
    std::vector<float> uvs, colors;     // 2 and 3 per output vertex, when used
    double diagonal = 1e-6;
    bool samePids = false;              // output vertices are the position ids themselves
};

// Position ids numbered by first appearance of their grid cell. Points repeat: the corners of
// a triangle soup come back within a few triangles or a row of them, so a small cache from a
// point's exact bits answers most of them; only the points it misses (every first point of a
// cell among them) are grouped by cell, with a radix sort instead of a hash table whose probes
// would each miss the processor's caches. `outOf` gets the position id of every finite point.
Welded weld(const RepairInput& in, std::size_t vertex_count, bool use_uvs, bool use_colors, RepairReport& report) {
    Welded w;
    const float* p = in.positions.data();
    std::vector<RecentPoint> recent(kRecentPoints, RecentPoint{{0, 0, 0}, kNone});
    std::vector<uint32_t> missPoint;  // miss -> input vertex
    w.outOf.resize(vertex_count);
    for (std::size_t v = 0; v < vertex_count; ++v) {
        const float* q = p + 3 * v;
        if (!finitePoint(q)) {
            w.outOf[v] = kNone;
            continue;
        }
        const uint32_t exact[3] = {std::bit_cast<uint32_t>(q[0]), std::bit_cast<uint32_t>(q[1]),
                                   std::bit_cast<uint32_t>(q[2])};
        // The cache only saves work: which points it misses never changes the ids.
        const uint32_t spread = exact[0] * 0x9E3779B1u ^ exact[1] * 0x85EBCA77u ^ exact[2] * 0xC2B2AE3Du;
        RecentPoint& slot = recent[spread >> (32 - kRecentBits)];
        if (slot.miss == kNone || slot.bits[0] != exact[0] || slot.bits[1] != exact[1] || slot.bits[2] != exact[2]) {
            slot = RecentPoint{{exact[0], exact[1], exact[2]}, static_cast<uint32_t>(missPoint.size())};
            missPoint.push_back(static_cast<uint32_t>(v));
        }
        w.outOf[v] = slot.miss;
    }
    // Every distinct point is among the misses (its first use is one), so they span the box.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (!missPoint.empty()) {
        std::copy_n(p + std::size_t{3} * missPoint[0], 3, lo);
        std::copy_n(lo, 3, hi);
    }
    for (const uint32_t v : missPoint) {
        const float* q = p + std::size_t{3} * v;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], q[k]);
            hi[k] = std::max(hi[k], q[k]);
        }
    }
    const double low[3] = {lo[0], lo[1], lo[2]}, high[3] = {hi[0], hi[1], hi[2]};
    const double box = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                                 (high[2] - low[2]) * (high[2] - low[2]));
    const QuantGrid grid(low[0], low[1], low[2], box);
    const DenseCells cells(grid, high, missPoint.empty());
    w.diagonal = grid.diagonal;

    std::vector<uint64_t> keys(missPoint.size());
    for (std::size_t m = 0; m < missPoint.size(); ++m) {
        const float* q = p + std::size_t{3} * missPoint[m];
        keys[m] = cells.key(grid, q[0], q[1], q[2]);
    }
    const std::vector<uint32_t> first = firstOfEqualKeys(keys, {}, cells.bits);
    keys = {};
    // A miss is snapped when its point differs from the first point of its cell; a hit shares
    // the answer of the miss it repeats.
    std::vector<uint32_t> pidOfMiss(missPoint.size());
    std::vector<uint8_t> snapped(missPoint.size(), 0);
    uint32_t pid_count = 0;
    for (std::size_t m = 0; m < missPoint.size(); ++m) {
        const float* q = p + std::size_t{3} * missPoint[m];
        if (first[m] == m) {
            pidOfMiss[m] = pid_count++;
            for (int k = 0; k < 3; ++k) w.pidPositions.push_back(q[k]);
            continue;
        }
        const uint32_t pid = pidOfMiss[first[m]];
        pidOfMiss[m] = pid;
        const float* head = w.pidPositions.data() + std::size_t{3} * pid;
        snapped[m] = head[0] != q[0] || head[1] != q[1] || head[2] != q[2] ? 1 : 0;
    }
    uint64_t snaps = 0;
    for (uint32_t& o : w.outOf) {
        if (o == kNone) continue;
        snaps += snapped[o];
        o = pidOfMiss[o];
    }
    report.snappedVertices += snaps;

    const bool attributes = use_uvs || use_colors;
    if (!attributes) {
        w.samePids = true;
        w.pidOf.resize(pid_count);
        std::iota(w.pidOf.begin(), w.pidOf.end(), 0u);
        w.positions = w.pidPositions;
        return w;
    }
    const float* uv = use_uvs ? in.uvs->data() : nullptr;
    const float* color = use_colors ? in.colors->data() : nullptr;
    IdTable vertices(vertex_count / 2 + 16);
    for (std::size_t v = 0; v < vertex_count; ++v) {
        const uint32_t pid = w.outOf[v];
        if (pid == kNone) continue;
        uint32_t bits[5] = {0, 0, 0, 0, 0};
        if (uv) {
            bits[0] = floatBits(uv[2 * v]);
            bits[1] = floatBits(uv[2 * v + 1]);
        }
        if (color) {
            for (int k = 0; k < 3; ++k) bits[2 + k] = floatBits(color[3 * v + k]);
        }
        uint64_t h = mixHash(pid);
        for (uint32_t b : bits) h = mixHash(h ^ (b * 0x9E3779B97F4A7C15ULL));
        const auto next = static_cast<uint32_t>(w.pidOf.size());
        const uint32_t out = vertices.findOrAdd(h, next, [&](uint32_t id) {
            if (w.pidOf[id] != pid) return false;
            if (uv && (floatBits(w.uvs[2 * id]) != bits[0] || floatBits(w.uvs[2 * id + 1]) != bits[1])) return false;
            if (color) {
                for (int k = 0; k < 3; ++k) {
                    if (floatBits(w.colors[3 * id + k]) != bits[2 + k]) return false;
                }
            }
            return true;
        });
        if (out == next) {
            w.pidOf.push_back(pid);
            if (uv) w.uvs.insert(w.uvs.end(), uv + 2 * v, uv + 2 * v + 2);
            if (color) w.colors.insert(w.colors.end(), color + 3 * v, color + 3 * v + 3);
        }
        w.outOf[v] = out;
    }
    w.positions.resize(w.pidOf.size() * 3);
    for (std::size_t o = 0; o < w.pidOf.size(); ++o) {
        std::copy_n(w.pidPositions.data() + std::size_t{3} * w.pidOf[o], 3, w.positions.data() + 3 * o);
    }
    return w;
}

// Kept triangles: output vertices and position ids per corner, group per triangle. Where the
// output vertices are the position ids themselves, only the ids are kept.
struct Triangles {
    std::vector<uint32_t> corners;  // output vertices, 3 per triangle, unless `shared`
    std::vector<uint32_t> pids;     // position ids, 3 per triangle
    std::vector<uint32_t> groups;
    bool shared = false;
    std::size_t count() const { return groups.size(); }
    const uint32_t* vertices() const { return shared ? pids.data() : corners.data(); }
    void add(const uint32_t* c, const uint32_t* p, uint32_t group) {
        for (int k = 0; k < 3; ++k) pids.push_back(p[k]);
        if (!shared) {
            for (int k = 0; k < 3; ++k) corners.push_back(c[k]);
        }
        groups.push_back(group);
    }
};

// The triangles that are not degenerate, with their output vertices and position ids.
Triangles clean(const RepairInput& in, const Welded& w, std::size_t vertex_count, RepairReport& report) {
    const std::size_t tri_count = in.indices ? in.indices->size() / 3 : vertex_count / 3;
    const bool use_groups = in.groups && in.groups->size() >= tri_count;
    const double d2 = w.diagonal * w.diagonal;
    const double min_area = 1e-20 * d2 * d2;
    Triangles kept;
    kept.shared = w.samePids;
    if (!kept.shared) kept.corners.reserve(tri_count * 3);
    kept.pids.reserve(tri_count * 3);
    kept.groups.reserve(tri_count);
    for (std::size_t t = 0; t < tri_count; ++t) {
        uint32_t c[3], p[3];
        bool bad = false;
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = in.indices ? (*in.indices)[3 * t + k] : 3 * t + k;
            c[k] = v < vertex_count ? w.outOf[v] : kNone;
            bad = bad || c[k] == kNone;
            p[k] = bad || w.samePids ? c[k] : w.pidOf[c[k]];
        }
        if (!bad && (p[0] == p[1] || p[1] == p[2] || p[0] == p[2])) bad = true;
        if (!bad) {
            const float* a = w.pidPositions.data() + std::size_t{3} * p[0];
            const float* b = w.pidPositions.data() + std::size_t{3} * p[1];
            const float* e = w.pidPositions.data() + std::size_t{3} * p[2];
            const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1], uz = double(b[2]) - a[2];
            const double vx = double(e[0]) - a[0], vy = double(e[1]) - a[1], vz = double(e[2]) - a[2];
            const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            bad = !(nx * nx + ny * ny + nz * nz > min_area);
        }
        if (bad) {
            ++report.degenerateRemoved;
            continue;
        }
        kept.add(c, p, use_groups ? (*in.groups)[t] : kNoGroup);
    }
    return kept;
}

// The corners at each position id (triangle * 3 + corner), ascending (compressed rows).
struct Around {
    std::vector<uint32_t> start;  // pid_count + 1
    std::vector<uint32_t> corners;
};

Around aroundOf(const std::vector<uint32_t>& pids, std::size_t pid_count) {
    Around a;
    a.start.assign(pid_count + 1, 0);
    for (const uint32_t p : pids) ++a.start[p + 1];
    for (std::size_t i = 0; i < pid_count; ++i) a.start[i + 1] += a.start[i];
    a.corners.resize(pids.size());
    std::vector<uint32_t> fill(a.start.begin(), a.start.end() - 1);
    for (std::size_t c = 0; c < pids.size(); ++c) a.corners[fill[pids[c]]++] = static_cast<uint32_t>(c);
    return a;
}

// Drops the corners of triangles that are kNone in `renumber` from the rows and renumbers the
// rest.
void keepAround(Around& a, const std::vector<uint32_t>& renumber) {
    std::size_t out = 0, begin = 0;
    for (std::size_t p = 0; p + 1 < a.start.size(); ++p) {
        const std::size_t end = a.start[p + 1];
        for (std::size_t e = begin; e < end; ++e) {
            const uint32_t t = a.corners[e] / 3;
            if (renumber[t] != kNone) a.corners[out++] = 3 * renumber[t] + (a.corners[e] - 3 * t);
        }
        begin = end;
        a.start[p + 1] = static_cast<uint32_t>(out);
    }
    a.corners.resize(out);
}

// Removes triangles on the same three position ids as an earlier one (in any winding),
// keeping the order of the others.
void removeDuplicates(Triangles& tris, Around& around, RepairReport& report) {
    const std::size_t n = tris.count();
    std::vector<uint32_t> renumber(n, kNone);
    std::size_t kept = 0;
    for (std::size_t t = 0; t < n; ++t) {
        const uint32_t* p = tris.pids.data() + 3 * t;
        const uint32_t lowest = std::min({p[0], p[1], p[2]});
        bool duplicate = false;
        for (uint32_t e = around.start[lowest]; e < around.start[lowest + 1] && !duplicate; ++e) {
            const uint32_t u = around.corners[e] / 3;
            if (u >= t) break;
            if (renumber[u] == kNone) continue;
            // u's corners sit at its new place already, which is never behind t's.
            const uint32_t* q = tris.pids.data() + 3 * std::size_t{renumber[u]};
            auto has = [q](uint32_t id) { return q[0] == id || q[1] == id || q[2] == id; };
            duplicate = has(p[0]) && has(p[1]) && has(p[2]);
        }
        if (duplicate) {
            ++report.duplicateTrisRemoved;
            continue;
        }
        renumber[t] = static_cast<uint32_t>(kept);
        if (kept != t) {
            if (!tris.shared) std::copy_n(tris.corners.data() + 3 * t, 3, tris.corners.data() + 3 * kept);
            std::copy_n(tris.pids.data() + 3 * t, 3, tris.pids.data() + 3 * kept);
            tris.groups[kept] = tris.groups[t];
        }
        ++kept;
    }
    if (!tris.shared) tris.corners.resize(3 * kept);
    tris.pids.resize(3 * kept);
    tris.groups.resize(kept);
    keepAround(around, renumber);
}

// Per corner j of each triangle, the edge from corner j to corner j + 1: for an edge of two
// triangles the other one, as triangle * 2 + 1 when it runs along the edge the same way, else
// * 2; kOpenEdge for an edge of one triangle and kCrowdedEdge for one of three or more.
constexpr uint32_t kCrowdedEdge = UINT32_MAX;
constexpr uint32_t kOpenEdge = UINT32_MAX - 1;
constexpr uint32_t kEdgeUnset = UINT32_MAX - 2;
using Edges = std::vector<uint32_t>;

bool isPair(uint32_t edge) { return edge < kEdgeUnset; }

// Edges are counted per position id a: the triangles around a are read once, with the
// neighbours of a in each, and every edge leaving a is matched against that short list. The
// other triangle is looked for only on an edge of two, the only ones whose other is asked for,
// and that edge is then filled in for the other triangle too.
Edges edgesOf(const Triangles& tris, const Around& around) {
    Edges e(3 * tris.count(), kEdgeUnset);
    struct Fan {
        uint32_t tri, corner, next, prev;
    };
    std::vector<Fan> fan;
    const std::size_t pid_count = around.start.size() - 1;
    for (std::size_t a = 0; a < pid_count; ++a) {
        fan.clear();
        for (uint32_t k = around.start[a]; k < around.start[a + 1]; ++k) {
            const uint32_t c = around.corners[k], u = c / 3;
            const uint32_t* q = tris.pids.data() + 3 * std::size_t{u};
            const uint32_t at = c - 3 * u;
            fan.push_back({u, c, q[(at + 1) % 3], q[(at + 2) % 3]});
        }
        for (const Fan& t : fan) {
            if (e[t.corner] != kEdgeUnset) continue;  // filled in from the edge's other triangle
            // A triangle has t.next once at most, so it runs along the edge one way or the other.
            uint32_t count = 0;
            for (const Fan& u : fan) count += (u.next == t.next ? 1 : 0) + (u.prev == t.next ? 1 : 0);
            if (count != 2) {
                e[t.corner] = count == 1 ? kOpenEdge : kCrowdedEdge;
                continue;
            }
            for (const Fan& u : fan) {
                if (u.tri == t.tri || (u.next != t.next && u.prev != t.next)) continue;
                const bool forward = u.next == t.next;
                e[t.corner] = u.tri * 2 + (forward ? 1 : 0);
                // The same two triangles use the edge seen from u: its corner on it is the one
                // at a (same way) or the one before (the other way, from t.next to a).
                const uint32_t back = forward ? u.corner : 3 * u.tri + (u.corner - 3 * u.tri + 2) % 3;
                e[back] = t.tri * 2 + (forward ? 1 : 0);
                break;
            }
        }
    }
    return e;
}

void swapWinding(Triangles& tris, Edges& edges, std::size_t t) {
    if (!tris.shared) std::swap(tris.corners[3 * t + 1], tris.corners[3 * t + 2]);
    std::swap(tris.pids[3 * t + 1], tris.pids[3 * t + 2]);
    std::swap(edges[3 * t], edges[3 * t + 2]);
}

// Consistent winding per piece (pieces joined through edges with exactly two users), and
// closed pieces of negative volume turned outward. Marks the triangles whose winding changed.
// A triangle taken from the walk's queue has its neighbours queued first, then its own winding
// set and its corners added to the piece's sums, in one pass.
void orient(Triangles& tris, Edges& edges, const std::vector<float>& pid_positions, RepairReport& report,
            std::vector<uint8_t>& flipped) {
    const std::size_t n = tris.count();
    std::vector<uint8_t> visited(n, 0), flag(n, 0);
    std::vector<uint32_t> queue;
    queue.reserve(n);
    flipped.assign(n, 0);
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (visited[seed]) continue;
        const std::size_t begin = queue.size();
        visited[seed] = 1;
        queue.push_back(static_cast<uint32_t>(seed));
        std::size_t swapped = 0, open = 0;
        double mid[3] = {0, 0, 0};
        for (std::size_t head = begin; head < queue.size(); ++head) {
            const uint32_t s = queue[head];
            // A neighbour running along the shared edge the same way is wound against s.
            for (int j = 0; j < 3; ++j) {
                const uint32_t other = edges[3 * s + j];
                if (!isPair(other)) continue;
                const uint32_t u = other / 2;
                if (visited[u]) continue;
                visited[u] = 1;
                flag[u] = static_cast<uint8_t>((other & 1) ^ flag[s]);
                queue.push_back(u);
            }
            if (flag[s]) {
                swapWinding(tris, edges, s);
                ++swapped;
            }
            for (int j = 0; j < 3; ++j) {
                if (edges[3 * s + j] == kOpenEdge) ++open;
                const float* p = pid_positions.data() + std::size_t{3} * tris.pids[3 * s + j];
                for (int k = 0; k < 3; ++k) mid[k] += p[k];
            }
        }
        const std::size_t size = queue.size() - begin;
        for (double& m : mid) m /= static_cast<double>(3 * size);
        double volume = 0;
        for (std::size_t i = begin; i < queue.size(); ++i) {
            double c[3][3];
            for (int j = 0; j < 3; ++j) {
                const float* p = pid_positions.data() + std::size_t{3} * tris.pids[3 * queue[i] + j];
                for (int k = 0; k < 3; ++k) c[j][k] = p[k] - mid[k];
            }
            volume += c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) +
                      c[0][1] * (c[1][2] * c[2][0] - c[1][0] * c[2][2]) +
                      c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
        }
        const bool inside_out = size >= kMinInsideOutPiece &&
                                static_cast<double>(open) <= kInsideOutOpenShare * 3.0 * static_cast<double>(size) &&
                                volume < kInsideOutVolume;
        for (std::size_t i = begin; i < queue.size(); ++i) {
            const uint32_t t = queue[i];
            if (inside_out) swapWinding(tris, edges, t);
            flipped[t] = flag[t] ^ (inside_out ? 1 : 0);
        }
        report.flippedNormals += inside_out ? size - swapped : swapped;
    }
}

// Whether a triangle of `made` (loop positions, `size` for a new centre) lies on the same three
// position ids as one of the triangles in `around`.
bool capsExisting(const std::vector<uint32_t>& made, const std::vector<uint32_t>& loop, uint32_t size,
                  const Triangles& tris, const Around& around) {
    for (std::size_t i = 0; i < made.size(); i += 3) {
        if (made[i] == size || made[i + 1] == size || made[i + 2] == size) continue;
        const uint32_t p[3] = {loop[made[i]], loop[made[i + 1]], loop[made[i + 2]]};
        const uint32_t lowest = std::min({p[0], p[1], p[2]});
        for (uint32_t e = around.start[lowest]; e < around.start[lowest + 1]; ++e) {
            const uint32_t* q = tris.pids.data() + 3 * std::size_t{around.corners[e] / 3};
            auto has = [q](uint32_t id) { return q[0] == id || q[1] == id || q[2] == id; };
            if (has(p[0]) && has(p[1]) && has(p[2])) return true;
        }
    }
    return false;
}

// Fills the closed boundary loops of up to kMaxFilledHoleEdges edges and reports what stays
// open. New triangles are appended to `tris` (their numbers to `filled`).
void fillHoles(Triangles& tris, const Edges& edges, const Around& around, Welded& w,
               std::vector<uint32_t>& filled, RepairOutput& out) {
    RepairReport& report = out.report;
    const std::size_t n = tris.count();
    const std::size_t pid_count = w.pidPositions.size() / 3;
    // Per position id v: the boundary edges u -> v ending there (the first one kept).
    std::vector<uint32_t> entries(pid_count, 0), from(pid_count, kNone), fromVertex(pid_count, kNone),
        fromTri(pid_count, kNone);
    std::vector<uint32_t> order;
    for (std::size_t t = 0; t < n; ++t) {
        for (int j = 0; j < 3; ++j) {
            if (edges[3 * t + j] != kOpenEdge) continue;
            const uint32_t u = tris.pids[3 * t + j], v = tris.pids[3 * t + (j + 1) % 3];
            if (entries[v]++ > 0) continue;
            order.push_back(v);
            from[v] = u;
            fromVertex[v] = tris.vertices()[3 * t + j];
            fromTri[v] = static_cast<uint32_t>(t);
        }
    }
    std::vector<uint8_t> used(pid_count, 0), closedEnd(pid_count, 0);
    std::vector<uint32_t> loop, loopVertices;
    std::vector<float> loopPositions;
    for (const uint32_t v : order) {
        if (entries[v] != 1 || used[v]) continue;
        loop.clear();
        loopVertices.clear();
        uint32_t c = v;
        bool closed = false;
        for (uint32_t step = 0; step < kMaxWalkSteps; ++step) {
            if (entries[c] != 1 || used[c]) break;
            used[c] = 1;
            loop.push_back(from[c]);
            loopVertices.push_back(fromVertex[c]);
            c = from[c];
            if (c == v) {
                closed = true;
                break;
            }
        }
        if (!closed || loop.size() < 3 || loop.size() > kMaxFilledHoleEdges) continue;
        // Triangulate over the loop's own numbering: 0 .. size-1, the centre is size.
        const auto size = static_cast<uint32_t>(loop.size());
        loopPositions.clear();
        for (const uint32_t pid : loop) {
            loopPositions.insert(loopPositions.end(), w.pidPositions.begin() + 3 * pid,
                                 w.pidPositions.begin() + 3 * pid + 3);
        }
        std::vector<uint32_t> local(size);
        std::iota(local.begin(), local.end(), 0u);
        double centre[3] = {0, 0, 0};
        const std::vector<uint32_t> made = triangulateHoleLoop(local, loopPositions, size, centre);
        // The rim of a small open sheet would be capped by the sheet's own back: a fill triangle
        // on the three vertices of a triangle already there is one the duplicate rule removes,
        // so such a loop stays open (and a second repair finds nothing to do).
        if (made.empty() || capsExisting(made, loop, size, tris, around)) continue;
        uint32_t centreVertex = kNone, centrePid = kNone;
        if (std::find(made.begin(), made.end(), size) != made.end()) {
            centrePid = static_cast<uint32_t>(w.pidPositions.size() / 3);
            centreVertex = static_cast<uint32_t>(w.pidOf.size());
            for (const double k : centre) {
                w.pidPositions.push_back(static_cast<float>(k));
                w.positions.push_back(static_cast<float>(k));
            }
            w.pidOf.push_back(centrePid);
            for (auto [data, width] : {std::pair{&w.uvs, 2}, std::pair{&w.colors, 3}}) {
                if (data->empty()) continue;
                for (int k = 0; k < width; ++k) {
                    double sum = 0;
                    for (const uint32_t o : loopVertices) sum += (*data)[std::size_t(width) * o + k];
                    data->push_back(static_cast<float>(sum / size));
                }
            }
        }
        const uint32_t group = tris.groups[fromTri[v]];
        for (std::size_t i = 0; i < made.size(); i += 3) {
            uint32_t c3[3], p3[3];
            for (int k = 0; k < 3; ++k) {
                const uint32_t at = made[i + k];
                c3[k] = at == size ? centreVertex : loopVertices[at];
                p3[k] = at == size ? centrePid : loop[at];
            }
            filled.push_back(static_cast<uint32_t>(tris.count()));
            tris.add(c3, p3, group);
        }
        // The walk went from v through each loop vertex; each one's single entry is now closed.
        closedEnd[v] = 1;
        for (const uint32_t pid : loop) closedEnd[pid] = 1;
        ++report.holesFilled;
        report.addedTriangles += made.size() / 3;
    }

    // Runs of open boundary edges: touched position ids minus the joins that merged two runs.
    std::optional<UnionFind> runs;
    std::vector<uint8_t> touched;
    uint64_t ends = 0, joins = 0;
    for (std::size_t t = 0; t < n; ++t) {
        for (int j = 0; j < 3; ++j) {
            if (edges[3 * t + j] != kOpenEdge) continue;
            const uint32_t u = tris.pids[3 * t + j], v = tris.pids[3 * t + (j + 1) % 3];
            if (entries[v] == 1 && closedEnd[v]) continue;
            if (!runs) {
                runs.emplace(pid_count);
                touched.assign(pid_count, 0);
            }
            ++report.openEdgesLeft;
            if (runs->join(u, v)) ++joins;
            for (const uint32_t end : {u, v}) {
                if (!touched[end]) {
                    touched[end] = 1;
                    ++ends;
                }
                out.openEdgePositions.insert(out.openEdgePositions.end(), w.pidPositions.begin() + 3 * end,
                                             w.pidPositions.begin() + 3 * end + 3);
            }
        }
    }
    report.holesLeftOpen = ends - joins;
}

}  // namespace

RepairOutput repairMesh(const RepairInput& in) {
    RepairOutput out;
    const std::size_t vertex_count = in.positions.size() / 3;
    const bool use_uvs = in.uvs && in.uvs->size() >= 2 * vertex_count && vertex_count > 0;
    const bool use_colors = in.colors && in.colors->size() >= 3 * vertex_count && vertex_count > 0;
    Welded w = weld(in, vertex_count, use_uvs, use_colors, out.report);
    out.report.weldedVertices = vertex_count - w.pidOf.size();
    Triangles tris = clean(in, w, vertex_count, out.report);
    Around around = aroundOf(tris.pids, w.pidPositions.size() / 3);
    removeDuplicates(tris, around, out.report);
    Edges edges = edgesOf(tris, around);
    std::vector<uint8_t> flipped;
    orient(tris, edges, w.pidPositions, out.report, flipped);
    std::vector<uint32_t> filled;
    fillHoles(tris, edges, around, w, filled, out);

    // Triangles ordered by group, groups in order of first appearance, ungrouped ones last.
    const std::size_t n = tris.count();
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    const bool grouped = in.groups.has_value() && std::any_of(tris.groups.begin(), tris.groups.end(),
                                                              [](uint32_t g) { return g != kNoGroup; });
    if (grouped) {
        std::vector<uint32_t> firstSeen;
        std::vector<uint32_t> rank(n);
        IdTable ranks(16);
        for (std::size_t t = 0; t < n; ++t) {
            const uint32_t g = tris.groups[t];
            if (g == kNoGroup) {
                rank[t] = kNone;
                continue;
            }
            const auto fresh = static_cast<uint32_t>(firstSeen.size());
            rank[t] = ranks.findOrAddKey(g, fresh);
            if (rank[t] == fresh) firstSeen.push_back(g);
        }
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return rank[a] < rank[b]; });
        for (std::size_t i = 0; i < n;) {
            const uint32_t g = tris.groups[order[i]];
            std::size_t j = i;
            while (j < n && tris.groups[order[j]] == g) ++j;
            if (g != kNoGroup) {
                out.groups.push_back({static_cast<uint32_t>(3 * i), static_cast<uint32_t>(3 * (j - i)), g});
            }
            i = j;
        }
    }
    std::vector<uint32_t> placeOf(n);
    std::vector<uint32_t> indices(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        placeOf[order[i]] = static_cast<uint32_t>(i);
        std::copy_n(tris.vertices() + 3 * std::size_t{order[i]}, 3, indices.data() + 3 * i);
    }
    for (std::size_t t = 0; t < flipped.size(); ++t) {
        if (flipped[t]) out.flippedTriangles.push_back(placeOf[t]);
    }
    for (const uint32_t t : filled) out.filledTriangles.push_back(placeOf[t]);
    std::sort(out.flippedTriangles.begin(), out.flippedTriangles.end());
    std::sort(out.filledTriangles.begin(), out.filledTriangles.end());

    CreaseInput crease{w.positions, indices, std::nullopt, std::nullopt, in.creaseAngleDeg, !(use_uvs || use_colors)};
    if (use_uvs) crease.uvs = std::span<const float>(w.uvs);
    if (use_colors) crease.colors = std::span<const float>(w.colors);
    CreaseOutput normals = rebuildCreaseNormals(crease);
    out.positions = std::move(normals.positions);
    out.normals = std::move(normals.normals);
    out.indices = std::move(normals.indices);
    out.uvs = std::move(normals.uvs);
    out.colors = std::move(normals.colors);
    return out;
}

}  // namespace kestrune::kernel
