#include "kernel/wall_thickness.hpp"

#include <algorithm>

#include "kernel/heat_colors.hpp"
#include "kernel/point_hash.hpp"
#include "kernel/quantize.hpp"
#include "kernel/world_point.hpp"

namespace kestrune::kernel {
namespace {

constexpr uint32_t kBuckets = 125;  // 5 per normal component

bool finiteTriangle(const float* v) {
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

// The soup of every record with the non-finite triangles dropped.
std::vector<float> finiteSoup(std::span<const MeshRecord> records) {
    std::vector<float> soup = buildTriangleSoup(records);
    std::size_t kept = 0;
    for (std::size_t t = 0; t < soup.size() / 9; ++t) {
        if (!finiteTriangle(soup.data() + 9 * t)) continue;
        if (kept != t) std::copy_n(soup.data() + 9 * t, 9, soup.data() + 9 * kept);
        ++kept;
    }
    soup.resize(kept * 9);
    return soup;
}

// Inverse transpose of the upper 3 x 3 of a column-major matrix, row-major out; a singular
// block gives zeros (every normal then degenerates to "no thickness").
void normalMatrixOf(const std::array<double, 16>& m, double out[9]) {
    const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6],
                 i = m[10];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    if (det == 0 || !std::isfinite(det)) {
        std::fill_n(out, 9, 0.0);
        return;
    }
    const double inv = 1.0 / det;
    // (M^-1)^T = cofactor matrix / det.
    out[0] = A * inv;
    out[1] = B * inv;
    out[2] = C * inv;
    out[3] = -(b * i - c * h) * inv;
    out[4] = (a * i - c * g) * inv;
    out[5] = -(a * h - b * g) * inv;
    out[6] = (b * f - c * e) * inv;
    out[7] = -(a * f - c * d) * inv;
    out[8] = (a * e - b * d) * inv;
}

int64_t clampCell(double v, int64_t hi) {
    const double r = roundHalfUp(v);
    if (!(r > 0)) return 0;
    if (r >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(r);
}

}  // namespace

void thicknessColor(double thickness, double reference, float* rgb) {
    static const LinearColor red = linearFromHex(0xEF4444), amber = linearFromHex(0xF59E0B),
                             green = linearFromHex(0x10B981), slate = linearFromHex(kSlateHex);
    LinearColor c = slate;
    if (thickness >= 0) {
        const double t = std::clamp(thickness / reference, 0.0, 1.0);
        c = t <= 0.45 ? mixColor(red, amber, t / 0.45) : mixColor(amber, green, (t - 0.45) / 0.55);
    }
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

std::vector<float> plainVertexNormals(std::span<const float> positions,
                                      std::optional<std::span<const uint32_t>> indices) {
    const std::size_t vertices = positions.size() / 3;
    std::vector<float> sum(vertices * 3, 0.0f);
    const std::size_t tris = indices ? indices->size() / 3 : vertices / 3;
    const float* p = positions.data();
    for (std::size_t t = 0; t < tris; ++t) {
        std::size_t v[3] = {3 * t, 3 * t + 1, 3 * t + 2};
        if (indices) {
            for (int k = 0; k < 3; ++k) v[k] = (*indices)[3 * t + k];
            if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) continue;
        }
        const float* a = p + 3 * v[0];
        const float* b = p + 3 * v[1];
        const float* c = p + 3 * v[2];
        // (C - B) x (A - B), as three.js forms the face normal.
        const float cbx = c[0] - b[0], cby = c[1] - b[1], cbz = c[2] - b[2];
        const float abx = a[0] - b[0], aby = a[1] - b[1], abz = a[2] - b[2];
        const float nx = cby * abz - cbz * aby, ny = cbz * abx - cbx * abz, nz = cbx * aby - cby * abx;
        for (std::size_t corner : v) {
            sum[3 * corner] += nx;
            sum[3 * corner + 1] += ny;
            sum[3 * corner + 2] += nz;
        }
    }
    for (std::size_t i = 0; i < vertices; ++i) {
        float* n = sum.data() + 3 * i;
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0) {
            n[0] /= len;
            n[1] /= len;
            n[2] /= len;
        }
    }
    return sum;
}

ThicknessMapper::ThicknessMapper(std::span<const MeshRecord> records,
                                 std::span<const std::optional<std::span<const float>>> normals,
                                 double diagonal)
    : records_(records), normalsIn_(normals), bvh_(finiteSoup(records)), colors_(records.size()) {
    FiniteBox box;
    const std::span<const float> corners = bvh_.triVerts();
    for (std::size_t c = 0; c + 2 < corners.size(); c += 3) {
        box.add({corners[c], corners[c + 1], corners[c + 2]});
    }
    for (const MeshRecord& r : records) total_ += r.positions.size() / 3;
    if (!box.empty()) std::copy_n(box.lo, 3, min_);
    const double d = std::fmax(std::fmax(box.diagonal(), diagonal), 1e-6);
    k_.diagonal = d;
    k_.grid = total_ > 180000 ? 128 : 256;
    k_.reference = std::max(0.08 * d, 0.001);
    k_.offset = std::max(d * 1e-4, 1e-5);
    k_.maxLength = 1.5 * d;
    cacheKeys_.assign(4096, 0);
    cacheValues_.assign(4096, 0);
}

void ThicknessMapper::beginRecord() {
    const MeshRecord& r = records_[record_];
    const std::size_t vertices = r.positions.size() / 3;
    colors_[record_].assign(vertices * 3, 0.0f);
    const bool given = record_ < normalsIn_.size() && normalsIn_[record_] &&
                       normalsIn_[record_]->size() >= vertices * 3;
    if (given) {
        recordNormals_.assign(normalsIn_[record_]->begin(), normalsIn_[record_]->begin() + vertices * 3);
    } else {
        recordNormals_ = plainVertexNormals(r.positions, r.indices);
    }
    normalMatrixOf(r.matrixWorld, normalMatrix_);
    recordReady_ = true;
}

float ThicknessMapper::thicknessAt(const double p[3], const double n[3]) {
    const double scale = (k_.grid - 1) / k_.diagonal;
    const int64_t hi = k_.grid - 1;
    const auto cx = static_cast<uint64_t>(clampCell((p[0] - min_[0]) * scale, hi));
    const auto cy = static_cast<uint64_t>(clampCell((p[1] - min_[1]) * scale, hi));
    const auto cz = static_cast<uint64_t>(clampCell((p[2] - min_[2]) * scale, hi));
    const auto bucket = [](double c) { return static_cast<uint64_t>(clampCell((c + 1) * 2, 4)); };
    const uint64_t b = (bucket(n[0]) * 5 + bucket(n[1])) * 5 + bucket(n[2]);
    const uint64_t key = ((cx * k_.grid + cy) * k_.grid + cz) * kBuckets + b;

    const uint64_t stored = key + 1;
    std::size_t mask = cacheKeys_.size() - 1;
    std::size_t slot = mixHash(stored) & mask;
    while (cacheKeys_[slot] != 0) {
        if (cacheKeys_[slot] == stored) return cacheValues_[slot];
        slot = (slot + 1) & mask;
    }
    const double hit = bvh_.raycastDist(p[0] - k_.offset * n[0], p[1] - k_.offset * n[1],
                                        p[2] - k_.offset * n[2], -n[0], -n[1], -n[2], k_.maxLength);
    const float value = hit >= 0 ? static_cast<float>(hit + k_.offset) : -1.0f;
    if (value > 0 && value < minThickness_) minThickness_ = value;
    cacheKeys_[slot] = stored;
    cacheValues_[slot] = value;
    if (++cacheCount_ * 2 > cacheKeys_.size()) growKeyedTable(cacheKeys_, cacheValues_);
    return value;
}

bool ThicknessMapper::step(uint64_t budget) {
    uint64_t done_now = 0;
    while (record_ < records_.size()) {
        if (!recordReady_) beginRecord();
        const MeshRecord& r = records_[record_];
        const std::size_t vertices = r.positions.size() / 3;
        float* out = colors_[record_].data();
        while (vertex_ < vertices) {
            if (done_now >= budget) return true;
            const std::size_t v = vertex_++;
            ++done_now;
            ++done_;
            const WorldPoint w = toWorld(r.matrixWorld, r.positions.data() + 3 * v);
            const float* ln = recordNormals_.data() + 3 * v;
            const double* nm = normalMatrix_;
            double n[3] = {nm[0] * ln[0] + nm[1] * ln[1] + nm[2] * ln[2],
                           nm[3] * ln[0] + nm[4] * ln[1] + nm[5] * ln[2],
                           nm[6] * ln[0] + nm[7] * ln[1] + nm[8] * ln[2]};
            const double len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            double thickness = -1;
            if (isFinitePoint(w) && std::isfinite(len2) && len2 >= 1e-12) {
                const double inv = 1.0 / std::sqrt(len2);
                for (double& c : n) c *= inv;
                const double p[3] = {w.x, w.y, w.z};
                thickness = thicknessAt(p, n);
            }
            thicknessColor(thickness, k_.reference, out + 3 * v);
        }
        ++record_;
        vertex_ = 0;
        recordReady_ = false;
    }
    return false;
}

}  // namespace kestrune::kernel
