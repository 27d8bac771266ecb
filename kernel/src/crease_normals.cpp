#include "kernel/crease_normals.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "kernel/position_weld.hpp"
#include "normal_cap_sum.hpp"
#include "normal_reuse_grid.hpp"

namespace kestrune::kernel {
namespace {

constexpr double kReuseDot = 0.9998;
constexpr double kZeroAngleWeight = 1e-4;
// Where more corners than this meet at one welded position, the smoothing sums come from a
// tree over their normals instead of a loop over all pairs (whose cost grows with the square
// of the count); below it the plain loop runs and its results stay bit for bit the same.
constexpr uint32_t kTreeValence = 256;
// An input vertex with this many output vertices is looked up through a grid of normals.
constexpr uint32_t kGridChain = 32;

struct FaceData {
    // Per triangle its normal ((0, 1, 0) for an invalid face), then its three corner angles:
    // the ones a corner's sum reads together sit side by side.
    std::vector<double> data;
    std::vector<uint8_t> valid;
    const double* normal(std::size_t tri) const { return data.data() + 6 * tri; }
    double angle(std::size_t corner) const { return data[6 * (corner / 3) + 3 + corner % 3]; }
};

// The angle between u and v, given their lengths.
inline double cornerAngle(double ux, double uy, double uz, double vx, double vy, double vz, double lu, double lv) {
    const double c = (ux * vx + uy * vy + uz * vz) / (lu * lv + 1e-20);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

FaceData faceData(const float* pos, const uint32_t* idx, std::size_t vertex_count,
                  std::size_t tri_count) {
    FaceData f;
    f.data.assign(tri_count * 6, 0.0);
    f.valid.assign(tri_count, 0);
    for (std::size_t t = 0; t < tri_count; ++t) {
        double* n = f.data.data() + 6 * t;
        n[1] = 1;
        const uint32_t ia = idx[3 * t], ib = idx[3 * t + 1], ic = idx[3 * t + 2];
        if (ia >= vertex_count || ib >= vertex_count || ic >= vertex_count) continue;
        const float* a = pos + std::size_t{3} * ia;
        const float* b = pos + std::size_t{3} * ib;
        const float* c = pos + std::size_t{3} * ic;
        const double abx = double(b[0]) - a[0], aby = double(b[1]) - a[1], abz = double(b[2]) - a[2];
        const double acx = double(c[0]) - a[0], acy = double(c[1]) - a[1], acz = double(c[2]) - a[2];
        const double nx = aby * acz - abz * acy, ny = abz * acx - abx * acz, nz = abx * acy - aby * acx;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A non-finite length (infinite or NaN corners) would spread NaN normals.
        if (!(len > 1e-20) || !std::isfinite(len)) continue;
        n[0] = nx / len;
        n[1] = ny / len;
        n[2] = nz / len;
        f.valid[t] = 1;
        const double bcx = double(c[0]) - b[0], bcy = double(c[1]) - b[1], bcz = double(c[2]) - b[2];
        // Each edge's length serves both corners on it (negating a vector keeps its length).
        const double ab = std::sqrt(abx * abx + aby * aby + abz * abz);
        const double ac = std::sqrt(acx * acx + acy * acy + acz * acz);
        const double bc = std::sqrt(bcx * bcx + bcy * bcy + bcz * bcz);
        double* angle = n + 3;
        angle[0] = cornerAngle(abx, aby, abz, acx, acy, acz, ab, ac);
        angle[1] = cornerAngle(-abx, -aby, -abz, bcx, bcy, bcz, ab, bc);
        angle[2] = cornerAngle(-acx, -acy, -acz, -bcx, -bcy, -bcz, ac, bc);
    }
    return f;
}

// Corners grouped by the weld id of their vertex, in corner order; out-of-range corners
// are left out.
struct CornerLists {
    std::vector<uint32_t> start;  // weld id -> first entry, weld_count + 1 entries
    std::vector<uint32_t> corners;
};

CornerLists cornerLists(const uint32_t* idx, std::size_t corner_count,
                        const std::vector<uint32_t>& weld, uint32_t weld_count) {
    CornerLists lists;
    lists.start.assign(std::size_t{weld_count} + 1, 0);
    const std::size_t vertex_count = weld.size();
    for (std::size_t i = 0; i < corner_count; ++i) {
        if (idx[i] < vertex_count) ++lists.start[weld[idx[i]] + 1];
    }
    for (uint32_t w = 0; w < weld_count; ++w) lists.start[w + 1] += lists.start[w];
    lists.corners.resize(lists.start[weld_count]);
    std::vector<uint32_t> fill(lists.start.begin(), lists.start.end() - 1);
    for (std::size_t i = 0; i < corner_count; ++i) {
        if (idx[i] < vertex_count) lists.corners[fill[weld[idx[i]]]++] = static_cast<uint32_t>(i);
    }
    return lists;
}

// The tree over the valid corners of one welded position.
NormalCapSum capSumOf(const CornerLists& lists, uint32_t w, const FaceData& faces) {
    std::vector<NormalCapSum::Item> items;
    items.reserve(lists.start[w + 1] - lists.start[w]);
    for (uint32_t e = lists.start[w]; e < lists.start[w + 1]; ++e) {
        const uint32_t j = lists.corners[e];
        const std::size_t face = j / 3;
        if (!faces.valid[face]) continue;
        const double* n = faces.normal(face);
        const double weight = faces.angle(j) == 0 ? kZeroAngleWeight : faces.angle(j);
        items.push_back({{n[0], n[1], n[2]}, weight});
    }
    return NormalCapSum(std::move(items));
}

// The valid corners of one welded position, copied together once, so the sums of all its
// corners read them from nearby memory; in list order, the order of every sum's additions.
// Where every pair of them passes the crease test (a smooth vertex), every corner's sum is the
// sum over all of them, made once.
struct Fan {
    std::vector<double> normals;  // 3 per valid corner, `count` of them
    std::vector<double> weights;
    std::size_t count = 0;
    bool smoothAll = false;
    bool fullDone = false;        // the sum over every corner, once one corner needed it
    bool fullLong = false;        // its length is enough to normalise it
    double full[3] = {0, 0, 0};

    void gather(const CornerLists& lists, uint32_t w, const FaceData& faces, double cos_limit) {
        const std::size_t most = lists.start[w + 1] - lists.start[w];
        if (weights.size() < most) {
            normals.resize(3 * most);
            weights.resize(most);
        }
        fullDone = false;
        count = 0;
        for (uint32_t e = lists.start[w]; e < lists.start[w + 1]; ++e) {
            const uint32_t j = lists.corners[e];
            const std::size_t face = j / 3;
            if (!faces.valid[face]) continue;
            const double* n = faces.normal(face);
            double* to = normals.data() + 3 * count;
            to[0] = n[0];
            to[1] = n[1];
            to[2] = n[2];
            weights[count++] = faces.angle(j) == 0 ? kZeroAngleWeight : faces.angle(j);
        }
        // The test of a pair gives the same answer either way round, so half of them decide.
        const double* n = normals.data();
        smoothAll = true;
        for (std::size_t a = 0; a < count && smoothAll; ++a) {
            const double* f = n + 3 * a;
            for (std::size_t b = a; b < count; ++b) {
                if (f[0] * n[3 * b] + f[1] * n[3 * b + 1] + f[2] * n[3 * b + 2] < cos_limit) {
                    smoothAll = false;
                    break;
                }
            }
        }
    }

    // The smoothed normal of a corner on a face with this normal (one of the fan's), or false
    // to keep the face's.
    bool smooth(const double* face, double cos_limit, double* out) {
        const double* n = normals.data();
        if (smoothAll) {
            if (!fullDone) {
                double sum[3] = {0, 0, 0};
                for (std::size_t k = 0; k < count; ++k) {
                    sum[0] += n[3 * k] * weights[k];
                    sum[1] += n[3 * k + 1] * weights[k];
                    sum[2] += n[3 * k + 2] * weights[k];
                }
                fullLong = normalise(sum, full);
                fullDone = true;
            }
            std::copy_n(full, 3, out);
            return fullLong;
        }
        double sum[3] = {0, 0, 0};
        for (std::size_t k = 0; k < count; ++k) {
            if (face[0] * n[3 * k] + face[1] * n[3 * k + 1] + face[2] * n[3 * k + 2] < cos_limit) continue;
            sum[0] += n[3 * k] * weights[k];
            sum[1] += n[3 * k + 1] * weights[k];
            sum[2] += n[3 * k + 2] * weights[k];
        }
        return normalise(sum, out);
    }

    static bool normalise(const double* sum, double* out) {
        const double sx = sum[0], sy = sum[1], sz = sum[2];
        const double len = std::sqrt(sx * sx + sy * sy + sz * sz);
        if (!(len > 1e-12)) return false;
        out[0] = sx / len;
        out[1] = sy / len;
        out[2] = sz / len;
        return true;
    }
};

}  // namespace

CreaseOutput rebuildCreaseNormals(const CreaseInput& in) {
    const double cos_limit = std::cos(in.creaseAngleDeg * std::numbers::pi / 180.0);
    const std::size_t vertex_count = in.positions.size() / 3;
    const std::size_t tri_count = in.indices.size() / 3;
    const bool use_uvs = in.uvs && in.uvs->size() >= 2 * vertex_count;
    const bool use_colors = in.colors && in.colors->size() >= 3 * vertex_count;

    CreaseOutput out;
    if (use_uvs) out.uvs.emplace();
    if (use_colors) out.colors.emplace();
    if (vertex_count == 0 || tri_count == 0) return out;

    const float* pos = in.positions.data();
    const uint32_t* idx = in.indices.data();
    std::vector<uint32_t> weld;
    uint32_t weld_count;
    if (in.positionsAlreadyWelded) {
        weld.resize(vertex_count);
        for (std::size_t v = 0; v < vertex_count; ++v) weld[v] = static_cast<uint32_t>(v);
        weld_count = static_cast<uint32_t>(vertex_count);
    } else {
        weld_count = weldPositions(in.positions, vertex_count, weld);
    }
    const FaceData faces = faceData(pos, idx, vertex_count, tri_count);
    const std::size_t corner_count = tri_count * 3;
    const CornerLists lists = cornerLists(idx, corner_count, weld, weld_count);
    // A corner with an index beyond the vertices lies on an invalid face and takes vertex 0.
    std::vector<uint32_t> stray;
    for (std::size_t i = 0; i < corner_count; ++i) {
        if (idx[i] >= vertex_count) stray.push_back(static_cast<uint32_t>(i));
    }

    // Corners are taken one welded position at a time. Every corner of an input vertex lies
    // at the same position, so each input vertex meets its corners in corner order as before,
    // and its candidate vertices ("slots") come out in the same order; the output vertices are
    // the slots numbered by the first corner that uses them.
    std::vector<float> slot_normals;
    slot_normals.reserve(std::max<std::size_t>(vertex_count, 64) * 3);
    std::vector<uint32_t> slot_of(corner_count);
    // Slots made from each input vertex: newest first.
    std::vector<int32_t> chain_head(vertex_count, -1);
    std::vector<int32_t> chain_next;
    chain_next.reserve(std::max<std::size_t>(vertex_count, 64));
    std::vector<uint32_t> chain_length(vertex_count, 0);
    std::unordered_map<std::size_t, NormalReuseGrid> grids;  // input vertices with long chains
    std::vector<int32_t> stack;
    Fan fan;
    std::vector<uint32_t> order;
    std::size_t last_vertex = SIZE_MAX;
    double last_normal[3] = {0, 0, 0};
    int32_t last_slot = -1;

    const uint32_t stray_at = weld[0];
    for (uint32_t w = 0; w < weld_count; ++w) {
        const uint32_t* begin = lists.corners.data() + lists.start[w];
        const uint32_t* end = lists.corners.data() + lists.start[w + 1];
        if (w == stray_at && !stray.empty()) {
            order.resize(static_cast<std::size_t>(end - begin) + stray.size());
            std::merge(begin, end, stray.begin(), stray.end(), order.begin());
            begin = order.data();
            end = order.data() + order.size();
        }
        if (begin == end) continue;
        const bool tree = lists.start[w + 1] - lists.start[w] > kTreeValence;
        std::optional<NormalCapSum> cap_sum;
        if (!tree) fan.gather(lists, w, faces, cos_limit);
        for (const uint32_t* at = begin; at != end; ++at) {
            const uint32_t i = *at;
            const std::size_t tri = i / 3;
            const std::size_t v = idx[i] < vertex_count ? idx[i] : 0;
            const double* face = faces.normal(tri);
            double n[3] = {face[0], face[1], face[2]};
            if (faces.valid[tri]) {
                if (tree) {
                    if (!cap_sum) cap_sum.emplace(capSumOf(lists, w, faces));
                    double sum[3] = {0, 0, 0};
                    cap_sum->add(face, cos_limit, sum, stack);
                    double smoothed[3];
                    if (Fan::normalise(sum, smoothed)) std::copy_n(smoothed, 3, n);
                } else {
                    double smoothed[3];
                    if (fan.smooth(face, cos_limit, smoothed)) std::copy_n(smoothed, 3, n);
                }
            }

            // The same vertex and normal as the corner just placed: the search would end at
            // the same slot (it is the newest within reach, or nothing newer was made since).
            if (v == last_vertex && n[0] == last_normal[0] && n[1] == last_normal[1] && n[2] == last_normal[2]) {
                slot_of[i] = static_cast<uint32_t>(last_slot);
                continue;
            }
            int32_t found = -1;
            const auto grid = chain_length[v] >= kGridChain ? grids.find(v) : grids.end();
            if (grid != grids.end()) {
                found = grid->second.find(slot_normals, n[0], n[1], n[2], kReuseDot);
            } else {
                for (int32_t o = chain_head[v]; o >= 0; o = chain_next[o]) {
                    const float* on = slot_normals.data() + std::size_t{3} * o;
                    if (on[0] * n[0] + on[1] * n[1] + on[2] * n[2] >= kReuseDot) {
                        found = o;
                        break;
                    }
                }
            }
            if (found < 0) {
                found = static_cast<int32_t>(chain_next.size());
                for (const double c : n) slot_normals.push_back(static_cast<float>(c));
                chain_next.push_back(chain_head[v]);
                chain_head[v] = found;
                if (++chain_length[v] == kGridChain) {
                    NormalReuseGrid& made = grids[v];
                    for (int32_t o = chain_head[v]; o >= 0; o = chain_next[o]) made.insert(slot_normals, o);
                } else if (chain_length[v] > kGridChain) {
                    grids[v].insert(slot_normals, found);
                }
            }
            slot_of[i] = static_cast<uint32_t>(found);
            last_vertex = v;
            std::copy_n(n, 3, last_normal);
            last_slot = found;
        }
    }

    const std::size_t slot_count = chain_next.size();
    out.positions.resize(slot_count * 3);
    out.normals.resize(slot_count * 3);
    if (use_uvs) out.uvs->resize(slot_count * 2);
    if (use_colors) out.colors->resize(slot_count * 3);
    out.indices.resize(corner_count);
    std::vector<uint32_t> vertex_of(slot_count, UINT32_MAX);
    uint32_t made = 0;
    for (std::size_t i = 0; i < corner_count; ++i) {
        const uint32_t slot = slot_of[i];
        if (vertex_of[slot] == UINT32_MAX) {
            const std::size_t v = idx[i] < vertex_count ? idx[i] : 0;
            const std::size_t o = made;
            std::copy_n(pos + 3 * v, 3, out.positions.data() + 3 * o);
            std::copy_n(slot_normals.data() + std::size_t{3} * slot, 3, out.normals.data() + 3 * o);
            if (use_uvs) std::copy_n(in.uvs->data() + 2 * v, 2, out.uvs->data() + 2 * o);
            if (use_colors) std::copy_n(in.colors->data() + 3 * v, 3, out.colors->data() + 3 * o);
            vertex_of[slot] = made++;
        }
        out.indices[i] = vertex_of[slot];
    }
    return out;
}

}  // namespace kestrune::kernel
