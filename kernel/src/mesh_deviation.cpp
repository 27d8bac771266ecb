#include "kernel/mesh_deviation.hpp"

#include <algorithm>
#include <limits>

#include "kernel/heat_colors.hpp"
#include "kernel/mesh_defects.hpp"
#include "kernel/mesh_stats.hpp"
#include "kernel/key_sort.hpp"
#include "kernel/quantize.hpp"
#include "kernel/world_point.hpp"

namespace kestrune::kernel {
namespace {

constexpr uint64_t kCacheAbove = 80000;
constexpr uint32_t kRampHex[5] = {0x2563EB, 0x06B6D4, 0x10B981, 0xFACC15, 0xEF4444};

std::vector<float> finiteCopy(std::span<const float> soup) {
    std::vector<float> out;
    out.reserve(soup.size() / 9 * 9);
    for (std::size_t t = 0; t + 9 <= soup.size(); t += 9) {
        bool finite = true;
        for (int i = 0; i < 9; ++i) finite = finite && std::isfinite(soup[t + i]);
        if (finite) out.insert(out.end(), soup.begin() + t, soup.begin() + t + 9);
    }
    return out;
}

constexpr std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

LinearColor ramp(double x) {
    static const LinearColor stops[5] = {linearFromHex(kRampHex[0]), linearFromHex(kRampHex[1]),
                                         linearFromHex(kRampHex[2]), linearFromHex(kRampHex[3]),
                                         linearFromHex(kRampHex[4])};
    const double pos = std::clamp(x, 0.0, 1.0) * 4;
    const int k = std::min(3, static_cast<int>(std::floor(pos)));
    return mixColor(stops[k], stops[k + 1], pos - k);
}

}  // namespace

void deviationColor(double d, const DeviationStats& s, double tolerance, float* rgb) {
    LinearColor c;
    if (std::isnan(d)) {
        c = linearFromHex(kSlateHex);
    } else if (tolerance > 0) {
        c = std::fabs(d) <= tolerance ? linearFromHex(kRampHex[2])
            : d < 0                   ? linearFromHex(kRampHex[0])
                                      : linearFromHex(kRampHex[4]);
    } else if (s.isSigned) {
        c = ramp((d / s.scaleMaxMm + 1) * 0.5);
    } else {
        c = ramp(d / s.scaleMaxMm);
    }
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

DeviationMapper::DeviationMapper(std::span<const MeshRecord> target, std::span<const float> refSoup,
                                 const DeviationOptions& options)
    : target_(target), options_(options), bvh_(finiteCopy(refSoup)) {
    const std::span<const float> corners = bvh_.triVerts();
    if (options.allowSign && bvh_.triCount() > 0) {
        const MeshRecord b{corners, std::nullopt, kIdentity};
        FiniteBox box;
        for (std::size_t c = 0; c + 2 < corners.size(); c += 3) box.add({corners[c], corners[c + 1], corners[c + 2]});
        DefectFinder edges(std::span<const MeshRecord>(&b, 1), box.diagonal(), UINT64_MAX);
        const MeshDefects d = edges.finish();
        closed_ = d.openEdges == 0 && d.nonManifoldEdges == 0;
        AreaVolume av;
        accumulateAreaVolume(b, av);
        orientation_ = av.signedVolume < 0 ? -1 : 1;
    }
    FiniteBox box;
    for (const MeshRecord& r : target) {
        const std::size_t vertices = r.positions.size() / 3;
        total_ += vertices;
        for (std::size_t v = 0; v < vertices; ++v) box.add(toWorld(r.matrixWorld, r.positions.data() + 3 * v));
    }
    if (!box.empty()) std::copy_n(box.lo, 3, min_);
    diagonal_ = std::fmax(box.diagonal(), 1e-6);
    if (total_ > kCacheAbove) shareCells(box);
    distances_.resize(target.size());
    colors_.resize(target.size());
    stats_.isSigned = closed_;
}

// Vertices of one quantisation cell share the distance of the first of them: each vertex gets
// the global number of the first vertex of its cell.
void DeviationMapper::shareCells(const FiniteBox& box) {
    const QuantGrid grid(min_[0], min_[1], min_[2], diagonal_);
    const DenseCells cells(grid, box.hi, box.empty());
    std::vector<uint64_t> keys(total_);
    std::vector<uint8_t> skip(total_, 0);
    std::size_t g = 0;
    for (const MeshRecord& r : target_) {
        recordStart_.push_back(g);
        const std::size_t vertices = r.positions.size() / 3;
        for (std::size_t v = 0; v < vertices; ++v, ++g) {
            const WorldPoint p = toWorld(r.matrixWorld, r.positions.data() + 3 * v);
            if (isFinitePoint(p)) keys[g] = cells.key(grid, p.x, p.y, p.z);
            else skip[g] = 1;
        }
    }
    firstOfCell_ = firstOfEqualKeys(keys, skip, cells.bits);
}

double DeviationMapper::sharedDistance(uint32_t first) const {
    const std::size_t record = static_cast<std::size_t>(
        std::upper_bound(recordStart_.begin(), recordStart_.end(), std::size_t{first}) - recordStart_.begin() - 1);
    return distances_[record][first - recordStart_[record]];
}

double DeviationMapper::measure(double x, double y, double z) {
    const auto hit = bvh_.closestPoint(x, y, z, &hint_);
    if (!hit) return 0;
    const double mm = hit->distance * options_.unitToMm;
    return closed_ ? mm * (hit->side < 0 ? -1 : 1) * orientation_ : mm;
}

bool DeviationMapper::step(uint64_t budget) {
    uint64_t done_now = 0;
    while (record_ < target_.size()) {
        const MeshRecord& r = target_[record_];
        const std::size_t vertices = r.positions.size() / 3;
        std::vector<double>& out = distances_[record_];
        if (out.size() != vertices) out.assign(vertices, 0);
        while (vertex_ < vertices) {
            if (done_now >= budget) return true;
            const std::size_t v = vertex_++;
            ++done_now;
            ++done_;
            const WorldPoint p = toWorld(r.matrixWorld, r.positions.data() + 3 * v);
            if (!isFinitePoint(p)) {
                out[v] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            const uint64_t global = done_ - 1;
            out[v] = firstOfCell_.empty() || firstOfCell_[global] == global
                         ? measure(p.x, p.y, p.z)
                         : sharedDistance(firstOfCell_[global]);
        }
        ++record_;
        vertex_ = 0;
    }
    return false;
}

const DeviationStats& DeviationMapper::finish() {
    if (finished_) return stats_;
    while (step(UINT64_MAX)) {
    }
    finished_ = true;
    DeviationStats& s = stats_;
    double sum = 0, sumSq = 0, lo = INFINITY, hi = 0, slo = INFINITY, shi = -INFINITY;
    uint64_t within = 0;
    for (const auto& list : distances_) {
        for (const double d : list) {
            if (std::isnan(d)) {
                ++s.nonFiniteVertices;
                continue;
            }
            const double a = std::fabs(d);
            sum += a;
            sumSq += a * a;
            lo = std::min(lo, a);
            hi = std::max(hi, a);
            slo = std::min(slo, d);
            shi = std::max(shi, d);
            if (options_.toleranceMm > 0 && a <= options_.toleranceMm) ++within;
            ++s.vertices;
        }
    }
    if (s.vertices > 0) {
        s.meanMm = sum / s.vertices;
        s.rmsMm = std::sqrt(sumSq / s.vertices);
        s.minMm = lo;
        s.minSignedMm = slo;
        s.maxSignedMm = shi;
        if (options_.toleranceMm > 0) s.withinTolerance = double(within) / s.vertices;
    }
    s.maxMm = hi;
    s.scaleMaxMm = std::max(hi, 0.01);
    for (std::size_t r = 0; r < distances_.size(); ++r) {
        const auto& list = distances_[r];
        colors_[r].assign(list.size() * 3, 0.0f);
        for (std::size_t v = 0; v < list.size(); ++v) {
            const double d = list[v];
            deviationColor(d, s, options_.toleranceMm, colors_[r].data() + 3 * v);
            if (std::isnan(d)) continue;
            const double pos = s.isSigned ? (d / s.scaleMaxMm + 1) * 0.5 : d / s.scaleMaxMm;
            const int bin = std::clamp(static_cast<int>(std::floor(pos * kDeviationHistogramBins)), 0,
                                       kDeviationHistogramBins - 1);
            ++s.histogram[bin];
        }
    }
    return s;
}

}  // namespace kestrune::kernel
