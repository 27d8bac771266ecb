/*
 * Measures how far each vertex of the target meshes lies from a reference triangle set, then turns
 * the distances into statistics, a histogram and vertex colours. The reference is first cleared of
 * non-finite triangles and put in a search tree. Target vertices get one running number across all
 * records, and on large targets those in the same grid cell share one measurement. Measuring goes
 * in ascending vertex order and can be split into budgeted steps; finishing runs what is left and
 * summarises once. Distances keep their raw sign until the summary, which applies the reference's
 * orientation or drops the sign.
 */
#include "kernel/mesh_deviation.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "kernel/heat_colors.hpp"
#include "kernel/mesh_defects.hpp"
#include "kernel/mesh_stats.hpp"
#include "kernel/key_sort.hpp"
#include "kernel/quantize.hpp"
#include "kernel/world_point.hpp"

namespace kestrune::kernel {
namespace {

// Totals up to this get no cell table. Building the table and accepting a given one both test it,
// so the two must agree.
constexpr uint64_t kCacheAbove = 80000;
constexpr uint32_t kRampHex[5] = {0x2563EB, 0x06B6D4, 0x10B981, 0xFACC15, 0xEF4444};

constexpr std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

LinearColor ramp(double x) {
    static const LinearColor stops[5] = {linearFromHex(kRampHex[0]), linearFromHex(kRampHex[1]),
                                         linearFromHex(kRampHex[2]), linearFromHex(kRampHex[3]),
                                         linearFromHex(kRampHex[4])};
    const double pos = std::clamp(x, 0.0, 1.0) * 4;
    // Capping at 3 keeps k + 1 inside the table: x = 1 gives pos 4, k 3 and weight 1, the last
    // stop. For x = 0.6, pos is 2.4, so stops 2 and 3 mix with weight 0.4.
    const int k = std::min(3, static_cast<int>(std::floor(pos)));
    return mixColor(stops[k], stops[k + 1], pos - k);
}

}  // namespace

void deviationColor(double d, const DeviationStats& s, double tolerance, float* rgb) {
    LinearColor c;
    // NaN is tested first because it fails every comparison below and would otherwise take the
    // colour for too far outside, or reach the integer cast in ramp.
    if (std::isnan(d)) {
        c = linearFromHex(kSlateHex);
    } else if (tolerance > 0) {
        c = std::fabs(d) <= tolerance ? linearFromHex(kRampHex[2])
            : d < 0                   ? linearFromHex(kRampHex[0])
                                      : linearFromHex(kRampHex[4]);
    } else if (s.isSigned) {
        // Maps -scaleMaxMm..scaleMaxMm to 0..1 with zero distance on the middle stop: with a scale
        // of 2, d = -1 gives 0.25, the second stop.
        c = ramp((d / s.scaleMaxMm + 1) * 0.5);
    } else {
        c = ramp(d / s.scaleMaxMm);
    }
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

std::vector<float> deviationReferenceSoup(std::span<const float> soup) {
    std::vector<float> out;
    // The division rounds down to whole triangles; a trailing partial one is dropped by the loop
    // bound too.
    out.reserve(soup.size() / 9 * 9);
    for (std::size_t t = 0; t + 9 <= soup.size(); t += 9) {
        bool finite = true;
        for (int i = 0; i < 9; ++i) finite = finite && std::isfinite(soup[t + i]);
        if (finite) out.insert(out.end(), soup.begin() + t, soup.begin() + t + 9);
    }
    return out;
}

// The result views either `soup` or `storage`, so both must outlive it. `storage` is written only
// when some value is not finite.
std::span<const float> finiteReferenceSoup(std::span<const float> soup, std::vector<float>& storage) {
    const std::span<const float> whole = soup.first(soup.size() / 9 * 9);
    // One pass without an early exit, so the compiler can test many values at once.
    bool finite = true;
    for (const float v : whole) finite &= std::isfinite(v);
    if (finite) return whole;
    storage = deviationReferenceSoup(soup);
    return storage;
}

ReferenceSide referenceSide(std::span<const float> finiteSoup) {
    ReferenceSide side;
    if (finiteSoup.size() < 9) return side;
    const MeshRecord b{finiteSoup, std::nullopt, kIdentity};
    FiniteBox box;
    for (std::size_t c = 0; c + 2 < finiteSoup.size(); c += 3) {
        box.add({finiteSoup[c], finiteSoup[c + 1], finiteSoup[c + 2]});
    }
    DefectFinder edges(std::span<const MeshRecord>(&b, 1), box.diagonal(), UINT64_MAX);
    const MeshDefects d = edges.finish();
    // One open or non-manifold edge is enough to make the summary unsigned, as inside and outside
    // are then not well defined.
    side.closed = d.openEdges == 0 && d.nonManifoldEdges == 0;
    AreaVolume av;
    accumulateAreaVolume(b, av);
    // A negative volume means the winding is reversed, so the summary multiplies distances by -1.
    // Zero volume counts as 1.
    side.orientation = av.signedVolume < 0 ? -1 : 1;
    return side;
}

DeviationSummary summarizeDeviation(std::span<const double> sideMm,
                                    std::span<const std::size_t> recordVertices,
                                    const ReferenceSide& side, double toleranceMm) {
    DeviationSummary out;
    DeviationStats& s = out.stats;
    s.isSigned = side.closed;
    const auto value = [&](double d) { return side.closed ? d * side.orientation : std::fabs(d); };
    double sum = 0, sumSq = 0, lo = INFINITY, hi = 0, slo = INFINITY, shi = -INFINITY;
    uint64_t within = 0;
    // The extremes need a full pass before any colour or bin, since both divide by the scale
    // derived from the largest distance.
    for (const double raw : sideMm) {
        if (std::isnan(raw)) {
            ++s.nonFiniteVertices;
            continue;
        }
        const double d = value(raw);
        const double a = std::fabs(d);
        sum += a;
        sumSq += a * a;
        lo = std::min(lo, a);
        hi = std::max(hi, a);
        slo = std::min(slo, d);
        shi = std::max(shi, d);
        if (toleranceMm > 0 && a <= toleranceMm) ++within;
        ++s.vertices;
    }
    if (s.vertices > 0) {
        s.meanMm = sum / s.vertices;
        s.rmsMm = std::sqrt(sumSq / s.vertices);
        s.minMm = lo;
        s.minSignedMm = slo;
        s.maxSignedMm = shi;
        if (toleranceMm > 0) s.withinTolerance = double(within) / s.vertices;
    }
    s.maxMm = hi;
    // The lower bound avoids dividing by zero when every vertex lies on the reference.
    s.scaleMaxMm = std::max(hi, 0.01);
    std::size_t g = 0;
    for (const std::size_t vertices : recordVertices) {
        std::vector<float>& colors = out.colors.emplace_back(vertices * 3, 0.0f);
        // `g` runs on across records, matching the concatenated order of `sideMm`. If that runs
        // out early, the remaining colours stay 0.
        for (std::size_t v = 0; v < vertices && g < sideMm.size(); ++v, ++g) {
            const double d = std::isnan(sideMm[g]) ? sideMm[g] : value(sideMm[g]);
            deviationColor(d, s, toleranceMm, colors.data() + 3 * v);
            if (std::isnan(d)) continue;
            const double pos = s.isSigned ? (d / s.scaleMaxMm + 1) * 0.5 : d / s.scaleMaxMm;
            // The largest distance gives pos 1 and so an index one past the end; the clamp puts it
            // in the last bin.
            const int bin = std::clamp(static_cast<int>(std::floor(pos * kDeviationHistogramBins)), 0,
                                       kDeviationHistogramBins - 1);
            ++s.histogram[bin];
        }
    }
    return out;
}

// Vertices of one quantisation cell share the distance of the first of them: each vertex gets
// the global number of the first vertex of its cell.
std::vector<uint32_t> deviationCells(std::span<const MeshRecord> target) {
    FiniteBox box;
    uint64_t total = 0;
    for (const MeshRecord& r : target) {
        const std::size_t vertices = r.positions.size() / 3;
        total += vertices;
        for (std::size_t v = 0; v < vertices; ++v) box.add(toWorld(r.matrixWorld, r.positions.data() + 3 * v));
    }
    // An empty result tells step() to measure each vertex by itself.
    if (total <= kCacheAbove) return {};
    const double lo[3] = {box.empty() ? 0 : box.lo[0], box.empty() ? 0 : box.lo[1], box.empty() ? 0 : box.lo[2]};
    const QuantGrid grid(lo[0], lo[1], lo[2], std::fmax(box.diagonal(), 1e-6));
    const DenseCells cells(grid, box.hi, box.empty());
    std::vector<uint64_t> keys(total);
    // Non-finite points have no cell, and their key stays 0, so they are marked to keep them apart
    // from a real key of 0.
    std::vector<uint8_t> skip(total, 0);
    std::size_t g = 0;
    for (const MeshRecord& r : target) {
        const std::size_t vertices = r.positions.size() / 3;
        for (std::size_t v = 0; v < vertices; ++v, ++g) {
            const WorldPoint p = toWorld(r.matrixWorld, r.positions.data() + 3 * v);
            if (isFinitePoint(p)) keys[g] = cells.key(grid, p.x, p.y, p.z);
            else skip[g] = 1;
        }
    }
    return firstOfEqualKeys(keys, skip, cells.bits);
}

DeviationMapper::DeviationMapper(std::span<const MeshRecord> target, std::span<const float> refSoup,
                                 const DeviationOptions& options)
    : DeviationMapper(target, FiniteSoup(refSoup), options) {}

DeviationMapper::DeviationMapper(std::span<const MeshRecord> target, const FiniteSoup& soup,
                                 const DeviationOptions& options)
    : target_(target), options_(options), bvh_(soup.triangles) {
    // Without a sign request or any triangles, side_ keeps its default.
    if (options.allowSign && bvh_.triCount() > 0) side_ = referenceSide(soup.triangles);
    scanTarget({});
    end_ = total_;
    distances_.assign(total_, 0);
}

DeviationMapper::DeviationMapper(std::span<const MeshRecord> target, TriangleBvh tree, uint64_t first,
                                 uint64_t end, double unitToMm, std::span<const uint32_t> cells)
    : target_(target), bvh_(std::move(tree)) {
    options_.unitToMm = unitToMm;
    scanTarget(cells);
    measureRange(first, end);
}

void DeviationMapper::measureRange(uint64_t first, uint64_t end) {
    end_ = std::min(end, total_);
    first_ = next_ = std::min(first, end_);
    distances_.assign(end_ - first_, 0);
}

void DeviationMapper::scanTarget(std::span<const uint32_t> cells) {
    for (const MeshRecord& r : target_) {
        recordStart_.push_back(total_);
        total_ += r.positions.size() / 3;
    }
    bool given = cells.size() == total_ && total_ > kCacheAbove;
    // A given table is used only if no entry points past its own vertex; step() relies on a cell's
    // first vertex being measured earlier. Otherwise the table is rebuilt.
    for (std::size_t g = 0; given && g < cells.size(); ++g) given = cells[g] <= g;
    if (given) firstOfCell_.assign(cells.begin(), cells.end());
    else firstOfCell_ = deviationCells(target_);
}

WorldPoint DeviationMapper::vertexAt(uint64_t global) const {
    // Finds the last record starting at or before `global`, which also passes over empty records:
    // with starts 0, 4, 4, 10, vertex 4 belongs to record 2. `global` must be below total_.
    const std::size_t record = static_cast<std::size_t>(
        std::upper_bound(recordStart_.begin(), recordStart_.end(), std::size_t(global)) - recordStart_.begin() - 1);
    const MeshRecord& r = target_[record];
    return toWorld(r.matrixWorld, r.positions.data() + 3 * (global - recordStart_[record]));
}

double DeviationMapper::measure(double x, double y, double z) {
    const auto hit = bvh_.closestPoint(x, y, z, &hint_);
    if (!hit) return 0;
    const double mm = hit->distance * options_.unitToMm;
    // The sign is the raw side of the hit; orientation is left to summarizeDeviation.
    return hit->side < 0 ? -mm : mm;
}

// A vertex whose cell began before this range measures that first vertex's position, which
// gives the distance the first vertex got.
bool DeviationMapper::step(uint64_t budget) {
    for (uint64_t done_now = 0; next_ < end_; ++done_now) {
        // True means work remains. The range end is tested first, so a budget equal to the
        // vertices left returns false. Non-finite vertices use up budget too.
        if (done_now >= budget) return true;
        const uint64_t g = next_++;
        const WorldPoint p = vertexAt(g);
        double& out = distances_[g - first_];
        if (!isFinitePoint(p)) {
            out = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        const uint64_t cellFirst = firstOfCell_.empty() ? g : firstOfCell_[g];
        if (cellFirst == g) {
            out = measure(p.x, p.y, p.z);
        } else if (cellFirst >= first_) {
            // Already filled in, since vertices are taken in ascending order and cellFirst is
            // below g.
            out = distances_[cellFirst - first_];
        } else {
            const WorldPoint q = vertexAt(cellFirst);
            out = measure(q.x, q.y, q.z);
        }
    }
    return false;
}

const DeviationStats& DeviationMapper::finish() {
    // Later calls return the stored summary without measuring or counting again.
    if (finished_) return summary_.stats;
    while (step(UINT64_MAX)) {
    }
    finished_ = true;
    std::vector<std::size_t> counts;
    // Same record order and rounding as in scanTarget, so the colours line up with the global
    // vertex numbers.
    for (const MeshRecord& r : target_) counts.push_back(r.positions.size() / 3);
    summary_ = summarizeDeviation(distances_, counts, side_, options_.toleranceMm);
    return summary_.stats;
}

}  // namespace kestrune::kernel
