// Queries of TriangleBvh: first-hit ray casts (slab test, Moller-Trumbore) and the
// nearest-surface distance (closest point by Voronoi regions). All arithmetic is in double
// over the float32 corners, in the order the JavaScript form evaluates it.
#include <algorithm>
#include <bit>
#include <cmath>

#include "kernel/triangle_bvh.hpp"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace kestrune::kernel {
namespace {

// Stands for a missed box and for a best distance not yet found. It fails every "< best" test,
// even when best is itself infinite, so neither case needs a flag.
constexpr double kInf = std::numeric_limits<double>::infinity();
// A point may lie this far behind a clip plane and still count as kept, so a hit exactly on the
// plane survives rounding.
constexpr double kClipTolerance = 1e-5;

// The direction is kept at the length the caller gave, so every t is a multiple of it: with d =
// (0, 0, 2), a surface 6 units ahead is hit at t = 3.
struct Ray {
    double o[3];
    double d[3];
    double inv[3];
};

// A component near zero gets a huge finite inverse, because an infinite one would turn a ray lying
// on a box face into 0 * inf = NaN. With d = 0 and a slab from 1 to 3, an origin at 2 gives -1e12
// to 1e12, which limits nothing; an origin at 5 gives -4e12 to -2e12, a miss.
double inverseComponent(double d) {
    if (std::fabs(d) > 1e-12) return 1.0 / d;
    return d < 0 ? -1e12 : 1e12;
}

Ray makeRay(const double origin[3], const double direction[3]) {
    Ray r{};
    for (int a = 0; a < 3; ++a) {
        r.o[a] = origin[a];
        r.d[a] = direction[a];
        r.inv[a] = inverseComponent(direction[a]);
    }
    return r;
}

// 2^e for the exponents of a wide node's grid (-126 to 127), exactly.
inline float powerOfTwo(int e) { return std::bit_cast<float>(uint32_t(e + 127) << 23); }

// Entry distances of the ray into the node's four boxes (the slab test in double), 0 when it
// starts inside, infinite when it misses or enters beyond best.
inline void slabEntries(const WideNode& w, const Ray& r, double best, double entry[4]) {
#if defined(__wasm_simd128__)
    // A vector holds two doubles, so in[h] and out[h] carry boxes 2h and 2h + 1.
    v128_t in[2], out[2];
    for (int a = 0; a < 3; ++a) {
        v128_t lo[2], hi[2];
        // An open axis has infinite bounds and cannot reject a box. Its exponent is a marker, so
        // it must not reach powerOfTwo.
        if (w.exponent[a] == WideNode::kOpenAxis) {
            lo[0] = lo[1] = wasm_f64x2_splat(-kInf);
            hi[0] = hi[1] = wasm_f64x2_splat(kInf);
        } else {
            const v128_t origin = wasm_f32x4_splat(w.origin[a]);
            const v128_t step = wasm_f32x4_splat(powerOfTwo(w.exponent[a]));
            // The four bytes widened to 32-bit lanes, exact floats, then onto the grid.
            const v128_t qlo = wasm_f32x4_convert_u32x4(
                wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(w.lo[a]))));
            const v128_t qhi = wasm_f32x4_convert_u32x4(
                wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(w.hi[a]))));
            // The bound is rounded in float32 and widened afterwards, as in the scalar branch;
            // computing it in double here could make the two branches disagree. Origin 10,
            // exponent -2 and byte 6 give 10 + 6 * 0.25 = 11.5.
            const v128_t flo = wasm_f32x4_add(origin, wasm_f32x4_mul(qlo, step));
            const v128_t fhi = wasm_f32x4_add(origin, wasm_f32x4_mul(qhi, step));
            lo[0] = wasm_f64x2_promote_low_f32x4(flo);
            // The promotion reads only the two low lanes, so lanes 2 and 3 are moved down first.
            lo[1] = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(flo, flo, 2, 3, 0, 1));
            hi[0] = wasm_f64x2_promote_low_f32x4(fhi);
            hi[1] = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(fhi, fhi, 2, 3, 0, 1));
        }
        const v128_t o = wasm_f64x2_splat(r.o[a]), inv = wasm_f64x2_splat(r.inv[a]);
        for (int h = 0; h < 2; ++h) {
            // With a negative inverse the hi plane is met before the lo plane, which is why near
            // and far are picked by comparison and not by name.
            const v128_t t1 = wasm_f64x2_mul(wasm_f64x2_sub(lo[h], o), inv);
            const v128_t t2 = wasm_f64x2_mul(wasm_f64x2_sub(hi[h], o), inv);
            // pmin(t2, t1) is t1 < t2 ? t1 : t2, pmax(t1, t2) is t1 < t2 ? t2 : t1.
            const v128_t near = wasm_f64x2_pmin(t2, t1), far = wasm_f64x2_pmax(t1, t2);
            // The ray is inside the box only while it is inside all three slabs: in keeps the
            // latest entry, out the earliest exit. Axis 0 sets both, as they start uninitialised.
            in[h] = a == 0 ? near : wasm_f64x2_pmax(in[h], near);
            out[h] = a == 0 ? far : wasm_f64x2_pmin(out[h], far);
        }
    }
    const v128_t zero = wasm_f64x2_splat(0), limit = wasm_f64x2_splat(best), inf = wasm_f64x2_splat(kInf);
    for (int h = 0; h < 2; ++h) {
        // A box is missed when it lies wholly behind the origin, when the slab intervals do not
        // overlap, or when it starts beyond best.
        const v128_t missed = wasm_v128_or(wasm_v128_or(wasm_f64x2_lt(out[h], zero), wasm_f64x2_gt(in[h], out[h])),
                                           wasm_f64x2_gt(in[h], limit));
        // bitselect takes its first operand where the mask is set: a negative entry becomes 0
        // here, and a missed lane becomes infinite in the next step.
        const v128_t clamped = wasm_v128_bitselect(zero, in[h], wasm_f64x2_lt(in[h], zero));
        const v128_t e = wasm_v128_bitselect(inf, clamped, missed);
        entry[2 * h] = wasm_f64x2_extract_lane(e, 0);
        entry[2 * h + 1] = wasm_f64x2_extract_lane(e, 1);
    }
#else
    double in[4], out[4];
    for (int a = 0; a < 3; ++a) {
        const bool open = w.exponent[a] == WideNode::kOpenAxis;
        // The step of an open axis is set to 0 without calling powerOfTwo, and the loop below does
        // not use it for the bounds.
        const float origin = w.origin[a], step = open ? 0 : powerOfTwo(w.exponent[a]);
        for (int k = 0; k < 4; ++k) {
            const double lo = open ? -kInf : double(origin + float(w.lo[a][k]) * step);
            const double hi = open ? kInf : double(origin + float(w.hi[a][k]) * step);
            const double t1 = (lo - r.o[a]) * r.inv[a], t2 = (hi - r.o[a]) * r.inv[a];
            const double near = t1 < t2 ? t1 : t2, far = t1 < t2 ? t2 : t1;
            in[k] = a == 0 ? near : near > in[k] ? near : in[k];
            out[k] = a == 0 ? far : far < out[k] ? far : out[k];
        }
    }
    for (int k = 0; k < 4; ++k) {
        // Worked cases with a large best: in = -2, out = 3 starts inside and gives 0; in = 4, out
        // = 3 has no overlap and gives kInf; in = -5, out = -1 is behind and gives kInf.
        const bool missed = out[k] < 0 || in[k] > out[k] || in[k] > best;
        entry[k] = missed ? kInf : in[k] < 0 ? 0 : in[k];
    }
#endif
}

// Moller-Trumbore, both faces; t when the ray hits within (1e-7, best).
inline bool intersectTriangle(const float* v, const Ray& r, double best, double& t_out) {
    // Corner A is widened first, so the edge subtractions below run in double and not in float32.
    const double ax = v[0], ay = v[1], az = v[2];
    const double e1x = v[3] - ax, e1y = v[4] - ay, e1z = v[5] - az;
    const double e2x = v[6] - ax, e2y = v[7] - ay, e2z = v[8] - az;
    // p is d x e2. Its dot product with e1 is det, which equals minus the direction dotted with
    // the triangle's normal e1 x e2.
    const double px = r.d[1] * e2z - r.d[2] * e2y;
    const double py = r.d[2] * e2x - r.d[0] * e2z;
    const double pz = r.d[0] * e2y - r.d[1] * e2x;
    const double det = e1x * px + e1y * py + e1z * pz;
    // Drops rays parallel to the plane and triangles without area before anything is divided by
    // det. Only the magnitude is tested, which is what lets both faces be hit.
    if (std::fabs(det) < 1e-12) return false;
    const double sx = r.o[0] - ax, sy = r.o[1] - ay, sz = r.o[2] - az;
    // u and w are the weights of the second and third corner. The 1e-6 slack widens the triangle
    // slightly, so a ray through an edge shared by two triangles does not slip between them.
    const double u = (sx * px + sy * py + sz * pz) / det;
    if (u < -1e-6 || u > 1 + 1e-6) return false;
    const double qx = sy * e1z - sz * e1y;
    const double qy = sz * e1x - sx * e1z;
    const double qz = sx * e1y - sy * e1x;
    const double w = (r.d[0] * qx + r.d[1] * qy + r.d[2] * qz) / det;
    if (w < -1e-6 || u + w > 1 + 1e-6) return false;
    const double t = (e2x * qx + e2y * qy + e2z * qz) / det;
    // The lower limit keeps a ray that starts on a surface from hitting it at t near 0. The strict
    // upper one means that of two equal hits the first tested stays.
    if (t > 1e-7 && t < best) {
        t_out = t;
        return true;
    }
    return false;
}

// A hit is dropped when it is behind at least one plane; an empty span drops nothing. The plane nx
// = 1, constant = -2 keeps x from 2 upward: x = 1.5 gives -0.5 and is clipped.
inline bool clippedAway(const Ray& r, double t, std::span<const ClipPlane> planes) {
    const double x = r.o[0] + t * r.d[0], y = r.o[1] + t * r.d[1], z = r.o[2] + t * r.d[2];
    for (const ClipPlane& p : planes) {
        if (p.nx * x + p.ny * y + p.nz * z + p.constant < -kClipTolerance) return true;
    }
    return false;
}

inline double axisOutside(double v, float lo, float hi) {
    if (v < lo) return lo - v;
    if (v > hi) return v - hi;
    return 0;
}

// Zero inside the box. The distance walks use this as a lower bound for whatever the node holds,
// so a node's box must enclose all of its triangles.
inline double boxDistanceSq(const BvhNode& n, double x, double y, double z) {
    const double dx = axisOutside(x, n.minX, n.maxX);
    const double dy = axisOutside(y, n.minY, n.maxY);
    const double dz = axisOutside(z, n.minZ, n.maxZ);
    return dx * dx + dy * dy + dz * dz;
}

// The same measure as axisOutside, with the interval taken from the three corners on one axis.
inline double cornerOutside(double p, float a, float b, float c) {
    const float lo = std::min({a, b, c}), hi = std::max({a, b, c});
    return p < lo ? lo - p : p > hi ? p - hi : 0;
}

// Squared distance from p to the box of the triangle's corners.
inline double triangleBoxDistanceSq(const float* v, double px, double py, double pz) {
    const double dx = cornerOutside(px, v[0], v[3], v[6]);
    const double dy = cornerOutside(py, v[1], v[4], v[7]);
    const double dz = cornerOutside(pz, v[2], v[5], v[8]);
    return dx * dx + dy * dy + dz * dz;
}

inline double squaredTo(double px, double py, double pz, double qx, double qy, double qz) {
    const double dx = px - qx, dy = py - qy, dz = pz - qz;
    return dx * dx + dy * dy + dz * dz;
}

// Squared distance from p to the triangle and the closest point q; regions tested in the
// order vertex A, vertex B, edge AB, vertex C, edge AC, edge BC, interior.
inline double triangleClosest(const float* v, double px, double py, double pz, double* q) {
    const double ax = v[0], ay = v[1], az = v[2];
    const double bx = v[3], by = v[4], bz = v[5];
    const double cx = v[6], cy = v[7], cz = v[8];
    const double abx = bx - ax, aby = by - ay, abz = bz - az;
    const double acx = cx - ax, acy = cy - ay, acz = cz - az;
    const double apx = px - ax, apy = py - ay, apz = pz - az;
    // Stores the chosen point in q and returns its squared distance, so each region below ends in
    // a single return.
    const auto at = [&](double x, double y, double z) {
        q[0] = x;
        q[1] = y;
        q[2] = z;
        return squaredTo(px, py, pz, x, y, z);
    };
    // d1, d3 and d5 project p onto AB as seen from A, B and C; d2, d4 and d6 do the same onto AC.
    // All region tests are built from these six numbers.
    const double d1 = abx * apx + aby * apy + abz * apz;
    const double d2 = acx * apx + acy * apy + acz * apz;
    if (d1 <= 0 && d2 <= 0) return at(ax, ay, az);

    const double bpx = px - bx, bpy = py - by, bpz = pz - bz;
    const double d3 = abx * bpx + aby * bpy + abz * bpz;
    const double d4 = acx * bpx + acy * bpy + acz * bpz;
    // d4 - d3 is the projection of p - B onto BC, so this holds when p is past B along AB and does
    // not lead towards C.
    if (d3 >= 0 && d4 <= d3) return at(bx, by, bz);

    // vc is the unscaled weight of corner C. At or below zero, p projects onto AB or outside it,
    // and the signs of d1 and d3 put the foot between A and B.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        // d1 - d3 is the squared length of AB, so s is the fraction along it. For A = (0,0,0), B =
        // (4,0,0), C = (0,4,0) and p = (1,-2,0): d1 = 4, d3 = -12, s = 4 / 16 = 0.25, and the
        // closest point is (1,0,0).
        const double s = d1 / (d1 - d3);
        return at(ax + s * abx, ay + s * aby, az + s * abz);
    }

    const double cpx = px - cx, cpy = py - cy, cpz = pz - cz;
    const double d5 = abx * cpx + aby * cpy + abz * cpz;
    const double d6 = acx * cpx + acy * cpy + acz * cpz;
    // The vertex B test mirrored for C: past C along AC, and not leading back towards B.
    if (d6 >= 0 && d5 <= d6) return at(cx, cy, cz);

    // vb is the weight of corner B, used for edge AC as vc is for AB.
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double s = d2 / (d2 - d6);
        return at(ax + s * acx, ay + s * acy, az + s * acz);
    }

    // va is the weight of corner A. The two differences are the projections of p onto BC measured
    // from B and from C, and they add up to its squared length.
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        const double s = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(bx + s * (cx - bx), by + s * (cy - by), bz + s * (cz - bz));
    }

    // No vertex or edge claimed p, so its projection lies within the triangle. Dividing by the sum
    // turns the weights into fractions, and A needs none of its own because the point is built
    // from A.
    const double denom = 1.0 / (va + vb + vc);
    const double s = vb * denom, t = vc * denom;
    return at(ax + abx * s + acx * t, ay + aby * s + acy * t, az + abz * s + acz * t);
}

inline double triangleDistanceSq(const float* v, double px, double py, double pz) {
    double q[3];
    return triangleClosest(v, px, py, pz, q);
}

// |cos| between the offset and the triangle's geometric normal, with the normal's side.
inline double alignment(const float* v, const double off[3], int& side) {
    const double e1x = v[3] - double(v[0]), e1y = v[4] - double(v[1]), e1z = v[5] - double(v[2]);
    const double e2x = v[6] - double(v[0]), e2y = v[7] - double(v[1]), e2z = v[8] - double(v[2]);
    const double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    const double dot = nx * off[0] + ny * off[1] + nz * off[2];
    // One square root over the product of both squared lengths, so neither vector has to be
    // normalised.
    const double len = std::sqrt((nx * nx + ny * ny + nz * nz) *
                                 (off[0] * off[0] + off[1] * off[1] + off[2] * off[2]));
    // 1 on the side the normal e1 x e2 points to, -1 on the other, 0 when the offset is zero or
    // lies in the plane. Swapping two corners flips the sign.
    side = dot > 0 ? 1 : dot < 0 ? -1 : 0;
    return len > 0 ? std::fabs(dot) / len : 0;
}

}  // namespace

// kClip is a template parameter so that unclipped casts carry no plane test in the inner loop. On
// a miss best stays at max_distance and best_position at -1. The position counts triangles in
// triVerts_ order; triOrder_ turns it into the index callers see.
template <bool kClip>
bool TriangleBvh::castRay(const double origin[3], const double direction[3], double max_distance,
                          std::span<const ClipPlane> planes, double& best,
                          int32_t& best_position) const {
    best = max_distance;
    best_position = -1;
    if (wide_.empty()) return false;
    const Ray r = makeRay(origin, direction);

    // Each pushed child keeps its entry distance: once a nearer hit is found, the children
    // still waiting beyond it are dropped without being opened. A child is a wide node
    // (count 0) or a leaf (its first position and count).
    constexpr int32_t kWideStack = 3 * kMaxDepth + 8;
    // Three parallel arrays form one stack. Opening a wide node removes one item and adds at most
    // four, a net growth of three per level, which the size is based on.
    int32_t stack_child[kWideStack];
    int32_t stack_count[kWideStack];
    double stack_entry[kWideStack];
    int32_t top = 0;
    stack_child[top] = 0;
    stack_count[top] = 0;
    // The root enters at distance 0, so a max_distance of 0 or less ends the walk at once without
    // a hit.
    stack_entry[top++] = 0;
    const WideNode* wide = wide_.data();
    const float* verts = triVerts_.data();
    while (top > 0) {
        --top;
        // best may have shrunk since this child was pushed, so its entry distance is compared
        // again.
        if (stack_entry[top] >= best) continue;
        if (stack_count[top] > 0) {
            // A leaf stores its first position p as -p - 1: child -13 with count 4 covers
            // positions 12 to 15.
            int32_t first = -stack_child[top] - 1, end = first + stack_count[top];
            // With this marker the child is an index into nodes_, and the range is read from that
            // binary leaf, replacing the one just computed.
            if (stack_count[top] == WideNode::kBinaryLeaf) {
                const BvhNode& leaf = nodes_[stack_child[top]];
                first = -leaf.left - 1;
                end = first + leaf.count;
            }
            for (int32_t p = first; p < end; ++p) {
                double t;
                if (!intersectTriangle(verts + std::size_t{9} * p, r, best, t)) continue;
                if constexpr (kClip) {
                    // This must come before best is lowered. A clipped hit that shortened the ray
                    // would hide the visible triangles behind it.
                    if (clippedAway(r, t, planes)) continue;
                }
                best = t;
                best_position = p;
            }
            continue;
        }
        const WideNode& w = wide[stack_child[top]];
        // Slab test of the four boxes in double: the entry distance, 0 when the ray starts
        // inside, infinite when it misses or enters beyond best.
        double entry[4];
        slabEntries(w, r, best, entry);
        // Pushed farthest first, so the nearest child is opened next.
        for (int k = 0; k < 4; ++k) {
            // An unused slot has no child to open, so whatever its box yielded is overwritten with
            // a miss.
            if (w.count[k] == WideNode::kUnused) entry[k] = kInf;
        }
        // Five compare-and-swap steps sort four slots by falling entry distance. Entries {3, inf,
        // 0, 5} end in the order 1, 3, 0, 2: box 1 is not pushed and box 2, the nearest, lands on
        // top.
        int order[4] = {0, 1, 2, 3};
        const auto swapIfNearer = [&](int i, int j) {
            if (entry[order[i]] < entry[order[j]]) std::swap(order[i], order[j]);
        };
        swapIfNearer(0, 1);
        swapIfNearer(2, 3);
        swapIfNearer(0, 2);
        swapIfNearer(1, 3);
        swapIfNearer(1, 2);
        for (int i = 0; i < 4; ++i) {
            const int k = order[i];
            // The slot is written regardless and top moves only for a child worth opening, so a
            // rejected child is overwritten by the next one without a branch.
            stack_child[top] = w.child[k];
            stack_count[top] = w.count[k];
            stack_entry[top] = entry[k];
            top += entry[k] < best ? 1 : 0;
        }
    }
    return best_position >= 0;
}

double TriangleBvh::raycastDist(double ox, double oy, double oz, double dx, double dy, double dz,
                                double max_distance) const {
    const double origin[3] = {ox, oy, oz}, direction[3] = {dx, dy, dz};
    double best;
    int32_t position;
    // Returns -1 for a miss, which no hit can equal because t is above 1e-7. The distance is in
    // multiples of the direction's length.
    return castRay<false>(origin, direction, max_distance, {}, best, position) ? best : -1;
}

std::optional<RayHit> TriangleBvh::raycastFirst(const double origin[3], const double direction[3],
                                                double max_distance,
                                                std::span<const ClipPlane> planes) const {
    double best;
    int32_t p;
    const bool hit = planes.empty()
                         ? castRay<false>(origin, direction, max_distance, planes, best, p)
                         : castRay<true>(origin, direction, max_distance, planes, best, p);
    if (!hit) return std::nullopt;

    RayHit out{};
    out.distance = best;
    for (int a = 0; a < 3; ++a) out.point[a] = origin[a] + best * direction[a];
    const float* v = triVerts_.data() + std::size_t{9} * p;
    const double e1x = v[3] - double(v[0]), e1y = v[4] - double(v[1]), e1z = v[5] - double(v[2]);
    const double e2x = v[6] - double(v[0]), e2y = v[7] - double(v[1]), e2z = v[8] - double(v[2]);
    double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    // The length cannot be zero here: a hit needs |det| of at least 1e-12, and det is the
    // direction dotted with this same normal, up to sign.
    const double scale = 1.0 / std::sqrt(nx * nx + ny * ny + nz * nz);
    nx *= scale;
    ny *= scale;
    nz *= scale;
    // The normal is turned against the ray, so it faces the origin whichever way the triangle is
    // wound.
    if (nx * direction[0] + ny * direction[1] + nz * direction[2] > 0) {
        nx = -nx;
        ny = -ny;
        nz = -nz;
    }
    out.normal[0] = nx;
    out.normal[1] = ny;
    out.normal[2] = nz;
    out.triangle = triOrder_[p];
    return out;
}

double TriangleBvh::closestDist(double x, double y, double z) const {
    // An empty tree answers 0, the same as a point on the surface; closestPoint tells the two
    // apart.
    if (nodes_.empty()) return 0;
    double best = kInf;
    int32_t stack[kStackSize];
    double stack_distance[kStackSize];
    int32_t top = 0;
    const BvhNode* nodes = nodes_.data();
    const float* verts = triVerts_.data();
    stack[top] = 0;
    stack_distance[top++] = boxDistanceSq(nodes[0], x, y, z);
    while (top > 0) {
        --top;
        // A box at exactly best is skipped too, as it cannot lower the distance. closestPoint has
        // to open such boxes to see ties.
        if (stack_distance[top] >= best) continue;
        const BvhNode& n = nodes[stack[top]];
        if (n.count > 0) {
            const int32_t first = -n.left - 1;
            for (int32_t p = first; p < first + n.count; ++p) {
                const double d = triangleDistanceSq(verts + std::size_t{9} * p, x, y, z);
                if (d < best) best = d;
            }
            continue;
        }
        // The two children of a binary node are neighbours in nodes_, so left alone locates both.
        const double dl = boxDistanceSq(nodes[n.left], x, y, z);
        const double dr = boxDistanceSq(nodes[n.left + 1], x, y, z);
        const auto push = [&](int32_t node, double d) {
            stack[top] = node;
            stack_distance[top++] = d;
        };
        // The farther child is pushed first and the nearer is opened next, which lowers best early
        // and lets more waiting boxes be skipped.
        if (dl >= dr) {
            if (dl < best) push(n.left, dl);
            if (dr < best) push(n.left + 1, dr);
        } else {
            if (dr < best) push(n.left + 1, dr);
            if (dl < best) push(n.left, dl);
        }
    }
    // The walk compares squared distances throughout, so one root at the end is enough.
    return std::sqrt(best);
}

std::optional<ClosestHit> TriangleBvh::closestPoint(double x, double y, double z) const {
    return closestPoint(x, y, z, nullptr);
}

// hint is read and written: a triangle position in triVerts_ order, not the index returned in
// out.triangle. A stale hint costs only speed, because the whole tree is still searched within the
// bound it gives, and one out of range is ignored.
std::optional<ClosestHit> TriangleBvh::closestPoint(double x, double y, double z, uint32_t* hint) const {
    if (nodes_.empty()) return std::nullopt;
    // Candidates within this relative margin of the best distance count as the same point.
    constexpr double kTie = 1e-9;
    // bestAlign starts below the 0 that alignment can return, so the first candidate is accepted.
    double best = kInf, bestAlign = -1;
    uint32_t bestPosition = 0;
    ClosestHit out{};
    int32_t stack[kStackSize];
    double stack_distance[kStackSize];
    int32_t top = 0;
    const BvhNode* nodes = nodes_.data();
    const float* verts = triVerts_.data();
    // The margin applies to squared distances: best = 4 admits candidates up to about 4.000000004.
    const auto limit = [&] { return best == kInf ? kInf : best * (1 + kTie) + 1e-300; };
    const auto consider = [&](uint32_t p) {
        const float* v = verts + std::size_t{9} * p;
        // The triangle's box is never farther than the triangle: a cheap, exact rejection.
        if (triangleBoxDistanceSq(v, x, y, z) > limit()) return;
        double q[3];
        const double d = triangleClosest(v, x, y, z, q);
        if (d > limit()) return;
        const double off[3] = {x - q[0], y - q[1], z - q[2]};
        int side = 0;
        const double a = alignment(v, off, side);
        // A clearly nearer triangle replaces the result. Among ties, such as triangles sharing the
        // closest edge or vertex, the one facing the query most directly wins: with |cos| 0.9
        // against 0.1, the side comes from the first, since the nearly edge-on one gives an
        // unreliable sign.
        if (d < best * (1 - kTie) || a > bestAlign) {
            // A tie won on alignment may be slightly farther, so best is only ever lowered;
            // otherwise a run of ties could let it creep upward.
            if (d < best) best = d;
            bestAlign = a;
            bestPosition = p;
            out.point[0] = q[0];
            out.point[1] = q[1];
            out.point[2] = q[2];
            out.side = side;
        }
    };
    // The hinted triangle bounds the search before the walk starts; met again in its leaf, it
    // changes nothing.
    if (hint && *hint < triCount_) consider(*hint);
    stack[top] = 0;
    stack_distance[top++] = boxDistanceSq(nodes[0], x, y, z);
    while (top > 0) {
        --top;
        // Boxes within the tie margin are still opened, as they may hold a better aligned triangle
        // at the same distance.
        if (stack_distance[top] > limit()) continue;
        const BvhNode& n = nodes[stack[top]];
        if (n.count > 0) {
            const int32_t first = -n.left - 1;
            for (int32_t p = first; p < first + n.count; ++p) consider(static_cast<uint32_t>(p));
            continue;
        }
        const double dl = boxDistanceSq(nodes[n.left], x, y, z);
        const double dr = boxDistanceSq(nodes[n.left + 1], x, y, z);
        const auto push = [&](int32_t node, double d) {
            stack[top] = node;
            stack_distance[top++] = d;
        };
        if (dl >= dr) {
            if (dl <= limit()) push(n.left, dl);
            if (dr <= limit()) push(n.left + 1, dr);
        } else {
            if (dr <= limit()) push(n.left + 1, dr);
            if (dl <= limit()) push(n.left, dl);
        }
    }
    // best remains infinite when no candidate gave a finite distance, as with a NaN coordinate.
    // The hint is then left as it was.
    if (best == kInf) return std::nullopt;
    if (hint) *hint = bestPosition;
    out.triangle = triOrder_[bestPosition];
    out.distance = std::sqrt(best);
    return out;
}

// Casts a ray from the surface point against its normal and reports where it meets the next
// surface. The normal may have any length above zero, since it is scaled to unit length here.
std::optional<ThicknessProbe> TriangleBvh::measureThicknessAt(const double point[3],
                                                              const double normal[3],
                                                              double diagonal) const {
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // Written as a negation so that a NaN length is rejected along with zero.
    if (!(length > 0)) return std::nullopt;
    // The offset follows the model's size, with a floor for small ones: diagonal 100 gives 0.01,
    // while 0.05 would give 5e-6 and gets 1e-5.
    const double eps = std::max(diagonal * 1e-4, 1e-5);
    const double inv = 1.0 / length;
    const double direction[3] = {-(normal[0] * inv), -(normal[1] * inv), -(normal[2] * inv)};
    // Starting slightly inside keeps the ray from hitting the surface it was launched from.
    const double origin[3] = {point[0] + eps * direction[0], point[1] + eps * direction[1],
                              point[2] + eps * direction[2]};
    const auto hit = raycastFirst(origin, direction, 1.5 * diagonal);
    if (!hit) return std::nullopt;
    // The offset is added back so the thickness counts from the given point. For a plate 2 thick
    // and a diagonal of 100, the ray starts 0.01 in, hits at 1.99 and the result is 2.
    return ThicknessProbe{hit->distance + eps, {hit->point[0], hit->point[1], hit->point[2]}};
}

}  // namespace kestrune::kernel
