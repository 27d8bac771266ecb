// SectionCutter: cut segments per triangle, then chaining through a compact endpoint index
// (an open-addressing table of grid keys and the segments listed under each key, in
// segment order). A cursor per key skips the segments already used, so chaining is linear
// in the number of segments.
#include "kernel/section_contour.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

#include "kernel/point_hash.hpp"
#include "kernel/quantize.hpp"

namespace kestrune::kernel {
namespace {

// Cuts triangle meshes with a plane and joins the cuts into polylines in millimetres. addMesh
// appends to segments_ four doubles for each triangle it cuts, the u, v of both ends, so it is
// called for the wanted meshes before chain. chain numbers the endpoints by rounded position,
// lists the segments under each number and walks from segment to segment through shared numbers.
// It only reads segments_, so more meshes can be added and the chaining run again.
constexpr double kMinSegmentMm = 0.0001;
constexpr double kKeyScale = 1000.0;  // 0.001 mm grid
// Ten grid steps wide, so a run whose two ends rounded to different keys can still close.
constexpr double kCloseMm = 0.01;
constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

struct World {
    double p[3];
};

// Elements are column by column with the translation in 12 to 14; the bottom row is not read, so
// the matrix is taken as affine.
inline World transform(const std::array<double, 16>& m, const float* q) {
    const double x = q[0], y = q[1], z = q[2];
    return {{m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
             m[2] * x + m[6] * y + m[10] * z + m[14]}};
}

struct GridKey {
    double u, v;  // rounded, integer-valued; -0 folded into +0
    bool operator==(const GridKey& o) const { return u == o.u && v == o.v; }
};

inline GridKey keyOf(double u, double v) {
    // Adding 0.0 turns -0 into +0. The two compare equal but differ in bits, and hashOf reads
    // bits, so one point could otherwise get two numbers.
    return {roundHalfUp(u * kKeyScale) + 0.0, roundHalfUp(v * kKeyScale) + 0.0};
}

inline uint64_t hashOf(const GridKey& k) {
    return mixHash(std::bit_cast<uint64_t>(k.u) ^ mixHash(std::bit_cast<uint64_t>(k.v) + 0x9E3779B97F4A7C15ULL));
}

// Key number of every endpoint (2 per segment, start then end), numbered by first appearance.
std::vector<uint32_t> numberKeys(const std::vector<double>& seg, uint32_t& key_count) {
    const std::size_t endpoints = seg.size() / 2;
    // A power of two, so the mask can replace a modulo, and at least twice the endpoints, so a
    // probe always meets an empty slot. Five segments give 10 endpoints and 32 slots.
    std::size_t capacity = 16;
    while (capacity < endpoints * 2) capacity <<= 1;
    std::vector<GridKey> keys(capacity);
    std::vector<uint32_t> ids(capacity, kEmpty);
    std::vector<uint32_t> out(endpoints);
    key_count = 0;
    for (std::size_t e = 0; e < endpoints; ++e) {
        const GridKey k = keyOf(seg[2 * e], seg[2 * e + 1]);
        std::size_t slot = hashOf(k) & (capacity - 1);
        while (ids[slot] != kEmpty && !(keys[slot] == k)) slot = (slot + 1) & (capacity - 1);
        if (ids[slot] == kEmpty) {
            keys[slot] = k;
            ids[slot] = key_count++;
        }
        out[e] = ids[slot];
    }
    return out;
}

inline double distSq(const double* a, const double* b) {
    const double du = a[0] - b[0], dv = a[1] - b[1];
    return du * du + dv * dv;
}

}  // namespace

SectionCutter::SectionCutter(ClipPlane plane, SectionProjection projection, double epsilon)
    : plane_(plane), projection_(projection), epsilon_(epsilon) {}

void SectionCutter::addMesh(const MeshRecord& record) {
    const std::size_t vertices = record.positions.size() / 3;
    const std::size_t tris = soupTriangleBound(record);
    const float* p = record.positions.data();
    const uint32_t* idx = record.indices ? record.indices->data() : nullptr;
    const auto& m = record.matrixWorld;
    const ClipPlane& n = plane_;
    const SectionProjection& pr = projection_;
    const double eps = epsilon_;

    for (std::size_t t = 0; t < tris; ++t) {
        uint32_t ia = static_cast<uint32_t>(3 * t), ib = ia + 1, ic = ia + 2;
        if (idx) {
            ia = idx[3 * t];
            ib = idx[3 * t + 1];
            ic = idx[3 * t + 2];
            // A triangle with an index past the vertices is left out; the rest of the mesh is
            // still cut.
            if (ia >= vertices || ib >= vertices || ic >= vertices) continue;
        }
        const World w[3] = {transform(m, p + std::size_t{3} * ia), transform(m, p + std::size_t{3} * ib),
                            transform(m, p + std::size_t{3} * ic)};
        double d[3];
        bool positive[3];
        for (int k = 0; k < 3; ++k) {
            d[k] = n.nx * w[k].p[0] + n.ny * w[k].p[1] + n.nz * w[k].p[2] + n.constant;
            // With a positive epsilon a vertex exactly on the plane counts as positive, so each
            // triangle is either missed or split one against two. Only the side comes from the
            // snapped value; the interpolation below uses the plain distance.
            const double snapped = d[k] >= 0 ? std::max(d[k], eps) : std::min(d[k], -eps);
            positive[k] = snapped > 0;
        }
        if (positive[0] == positive[1] && positive[1] == positive[2]) continue;
        // The vertex alone on its side, then the other two in the order A, B, C.
        int v = 2, w1 = 0, w2 = 1;
        // With signs +, +, - neither branch is taken and the defaults stand: C is alone, and the
        // cut edges are C-A and C-B.
        if (positive[0] != positive[1] && positive[0] != positive[2]) {
            v = 0; w1 = 1; w2 = 2;
        } else if (positive[1] != positive[0] && positive[1] != positive[2]) {
            v = 1; w1 = 0; w2 = 2;
        }
        double uv[4];
        for (int e = 0; e < 2; ++e) {
            const int q = e == 0 ? w1 : w2;
            const double dp = d[v], dq = d[q];
            const double diff = dp - dq;
            // The fraction of the way from the lone vertex to the other: distances 1 and -3 give 1
            // / 4 = 0.25. The clamp absorbs rounding, and two distances that are both almost zero
            // take the midpoint instead of a division by nearly nothing.
            const double s = std::fabs(diff) <= 1e-18 ? 0.5 : std::clamp(dp / diff, 0.0, 1.0);
            const double* a = w[v].p;
            const double* b = w[q].p;
            const double cu = a[pr.uAxis] + s * (b[pr.uAxis] - a[pr.uAxis]);
            const double cv = a[pr.vAxis] + s * (b[pr.vAxis] - a[pr.vAxis]);
            uv[2 * e] = pr.uSign * cu * pr.mmPerUnit;
            uv[2 * e + 1] = pr.vSign * cv * pr.mmPerUnit;
        }
        const double du = uv[2] - uv[0], dv = uv[3] - uv[1];
        // Measured after scaling, so the limit is in millimetres. A triangle that touches the
        // plane only with its lone vertex has both ends at that vertex and is dropped here.
        if (std::sqrt(du * du + dv * dv) <= kMinSegmentMm) continue;
        segments_.insert(segments_.end(), uv, uv + 4);
    }
}

SectionContour SectionCutter::chain() const {
    SectionContour out;
    const uint32_t n = segmentCount();
    out.segmentCount = n;
    // Polyline i covers points starts[i] up to starts[i + 1], so the list has one entry more than
    // there are polylines.
    out.polylineStarts.push_back(0);
    if (n == 0) return out;
    const double* seg = segments_.data();

    out.minU = out.maxU = seg[0];
    out.minV = out.maxV = seg[1];
    for (std::size_t e = 0; e < std::size_t{2} * n; ++e) {
        out.minU = std::min(out.minU, seg[2 * e]);
        out.maxU = std::max(out.maxU, seg[2 * e]);
        out.minV = std::min(out.minV, seg[2 * e + 1]);
        out.maxV = std::max(out.maxV, seg[2 * e + 1]);
    }

    // Segments listed under each key, in segment order (a segment twice when both ends share it).
    uint32_t key_count = 0;
    const std::vector<uint32_t> endpoint_key = numberKeys(segments_, key_count);
    // Counts shifted by one, then summed, give where each key's list begins. Endpoint keys 0, 1,
    // 1, 2 give first = 0, 1, 3, 4 and listed = 0, 0, 1, 1.
    std::vector<uint32_t> first(key_count + 1, 0);
    for (uint32_t k : endpoint_key) ++first[k + 1];
    for (uint32_t k = 0; k < key_count; ++k) first[k + 1] += first[k];
    std::vector<uint32_t> listed(endpoint_key.size());
    std::vector<uint32_t> cursor(first.begin(), first.end() - 1);
    for (std::size_t e = 0; e < endpoint_key.size(); ++e) listed[cursor[endpoint_key[e]]++] = static_cast<uint32_t>(e / 2);
    // Filling moved each cursor to the end of its list; takeAt needs them back at the beginnings.
    std::copy(first.begin(), first.end() - 1, cursor.begin());

    std::vector<uint8_t> used(n, 0);
    // The first unused segment listed under the key; the cursor never needs to look back.
    const auto takeAt = [&](uint32_t key) -> int64_t {
        // A segment is listed under both its ends, so it may have been used through the other key
        // since the last call.
        uint32_t& c = cursor[key];
        while (c < first[key + 1] && used[listed[c]]) ++c;
        if (c == first[key + 1]) return -1;
        const uint32_t s = listed[c];
        used[s] = 1;
        return s;
    };
    // Endpoints are numbered 2s (start) and 2s + 1 (end); the farther one from `from` is kept.
    const auto extend = [&](uint32_t from, std::vector<uint32_t>& run) {
        // Each step uses up a segment, so n steps are enough for any run.
        for (uint32_t step = 0; step < n; ++step) {
            const int64_t s = takeAt(endpoint_key[from]);
            if (s < 0) return;
            const uint32_t a = static_cast<uint32_t>(2 * s), b = a + 1;
            const double* at = seg + 2 * std::size_t{from};
            // The nearer end is the joint already in the run, so only the far end is added, and
            // the walk goes on from its key. On a tie the segment's second end is kept.
            from = distSq(seg + 2 * std::size_t{a}, at) > distSq(seg + 2 * std::size_t{b}, at) ? a : b;
            run.push_back(from);
        }
    };

    std::vector<uint32_t> tail, head;
    for (uint32_t s = 0; s < n; ++s) {
        if (used[s]) continue;
        used[s] = 1;
        tail.assign({2 * s, 2 * s + 1});
        // The tail grows from the seed's end until nothing unused is left there, then the head
        // from its start. Seed A-B with B-C and Z-A gives tail A, B, C and head Z; the head is
        // reversed in front, making Z, A, B, C.
        extend(2 * s + 1, tail);
        head.clear();
        extend(2 * s, head);
        std::vector<uint32_t> line(head.rbegin(), head.rend());
        line.insert(line.end(), tail.begin(), tail.end());
        bool closed = false;
        // A square comes back as five points, A, B, C, D, A; the repeated last one is removed and
        // the flag tells that the line closes. A lone segment has two points and stays open
        // however short it is.
        if (line.size() >= 3 && std::sqrt(distSq(seg + 2 * std::size_t{line.front()}, seg + 2 * std::size_t{line.back()})) < kCloseMm) {
            closed = true;
            line.pop_back();
        }
        for (uint32_t e : line) out.points.insert(out.points.end(), {seg[2 * std::size_t{e}], seg[2 * std::size_t{e} + 1]});
        out.polylineStarts.push_back(static_cast<uint32_t>(out.points.size() / 2));
        out.closed.push_back(closed ? 1 : 0);
    }
    return out;
}

}  // namespace kestrune::kernel
