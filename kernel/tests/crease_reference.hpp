// The crease rebuild done the plain way, for positions that are already welded: every corner
// of a vertex compared with every other, every earlier output vertex scanned newest first.
// Slow (square of the valence) but with nothing to get wrong beyond the rules themselves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kestrune::kernel::test {

// The arrays grow in step: output vertex o owns normals[3*o] to normals[3*o+2] and sources[o], and
// indices points at o from each corner that uses it.
struct ReferenceCrease {
    std::vector<float> normals;     // 3 per output vertex
    std::vector<uint32_t> sources;  // input vertex of each output vertex
    std::vector<uint32_t> indices;  // one per corner
};

// A first pass over the triangles stores face normals and corner angles, a second over the corners
// sums and merges them. Indices must lie inside pos and come in whole triples, since neither at()
// nor the second pass checks them.
inline ReferenceCrease referenceCrease(const std::vector<float>& pos, const std::vector<uint32_t>& idx,
                                       double crease_deg = 42) {
    const double c = std::cos(crease_deg * std::numbers::pi / 180);
    const std::size_t tris = idx.size() / 3;
    std::vector<double> fn(3 * tris), angle(3 * tris);
    std::vector<bool> valid(tris, false);
    auto at = [&](uint32_t v, int a) { return double(pos[3 * v + a]); };
    for (std::size_t t = 0; t < tris; ++t) {
        const uint32_t A = idx[3 * t], B = idx[3 * t + 1], C = idx[3 * t + 2];
        double ab[3], ac[3], bc[3];
        for (int a = 0; a < 3; ++a) {
            ab[a] = at(B, a) - at(A, a);
            ac[a] = at(C, a) - at(A, a);
            bc[a] = at(C, a) - at(B, a);
        }
        const double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                             ab[0] * ac[1] - ab[1] * ac[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The up normal (0,1,0) is set before the degenerate test, so a skipped triangle keeps it.
        fn[3 * t + 1] = 1;
        // Written as a negation so that a NaN length is skipped too.
        if (!(len > 1e-20)) continue;
        valid[t] = true;
        for (int a = 0; a < 3; ++a) fn[3 * t + a] = n[a] / len;
        // The signs turn both edges away from the corner. For (0,0), (1,0), (0,1) at B, -ab =
        // (-1,0) and bc = (-1,1) give 1/sqrt(2), so 45 degrees. The clamp keeps rounding from
        // handing acos a value above 1.
        auto corner = [](const double* u, const double* v, double su, double sv) {
            double dot = 0, lu = 0, lv = 0;
            for (int a = 0; a < 3; ++a) {
                dot += su * u[a] * sv * v[a];
                lu += u[a] * u[a];
                lv += v[a] * v[a];
            }
            return std::acos(std::clamp(dot / (std::sqrt(lu) * std::sqrt(lv) + 1e-20), -1.0, 1.0));
        };
        angle[3 * t] = corner(ab, ac, 1, 1);
        angle[3 * t + 1] = corner(ab, bc, -1, 1);
        angle[3 * t + 2] = corner(ac, bc, -1, -1);
    }
    ReferenceCrease out;
    for (std::size_t i = 0; i < idx.size(); ++i) {
        const std::size_t t = i / 3;
        double n[3] = {fn[3 * t], fn[3 * t + 1], fn[3 * t + 2]};
        if (valid[t]) {
            double s[3] = {0, 0, 0};
            for (std::size_t j = 0; j < idx.size(); ++j) {
                const std::size_t u = j / 3;
                if (idx[j] != idx[i] || !valid[u]) continue;
                // Compared with the corner's own face, not the running sum, so smoothing does not
                // chain from face to face.
                if (fn[3 * t] * fn[3 * u] + fn[3 * t + 1] * fn[3 * u + 1] + fn[3 * t + 2] * fn[3 * u + 2] < c) continue;
                const double w = angle[j] == 0 ? 1e-4 : angle[j];
                for (int a = 0; a < 3; ++a) s[a] += fn[3 * u + a] * w;
            }
            const double len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            // Normals that cancel out leave the corner with its face normal.
            if (len > 1e-12) for (int a = 0; a < 3; ++a) n[a] = s[a] / len;
        }
        int64_t found = -1;
        // Newest first matters when several earlier normals lie within 0.9998: the latest one
        // wins, and this decides the indices.
        for (int64_t o = static_cast<int64_t>(out.sources.size()) - 1; o >= 0 && found < 0; --o) {
            const float* on = out.normals.data() + 3 * o;
            if (out.sources[o] == idx[i] && on[0] * n[0] + on[1] * n[1] + on[2] * n[2] >= 0.9998) found = o;
        }
        if (found < 0) {
            found = static_cast<int64_t>(out.sources.size());
            out.sources.push_back(idx[i]);
            for (int a = 0; a < 3; ++a) out.normals.push_back(static_cast<float>(n[a]));
        }
        out.indices.push_back(static_cast<uint32_t>(found));
    }
    return out;
}

}  // namespace kestrune::kernel::test
