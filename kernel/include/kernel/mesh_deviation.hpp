// Deviation of model A from model B: for every vertex of A the distance, in millimetres, to
// the nearest point of B's surface, coloured on a five-stop ramp, with minimum, mean, RMS
// and maximum. When B is closed (no open or non-manifold edge), the distance carries a sign
// from B's orientation: negative inside B, positive outside. An optional tolerance band
// colours points inside it green and outside it by side, and reports the share within.
//
// Contract: the records' arrays must outlive the mapper; B's soup is copied into the tree.
// B's triangles with a NaN or infinite corner are dropped; A's vertices with such a
// position are skipped (slate, counted in `nonFiniteVertices`, not in the statistics).
// Above 80000 vertices of A, vertices in one quantisation cell share the first distance.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/triangle_bvh.hpp"
#include "kernel/triangle_soup.hpp"
#include "kernel/world_point.hpp"

namespace kestrune::kernel {

inline constexpr int kDeviationHistogramBins = 24;

struct DeviationOptions {
    double unitToMm = 1;       // millimetres per unit of A
    bool allowSign = true;     // sign the distances when B is closed
    double toleranceMm = 0;    // > 0: the tolerance band, in millimetres
};

struct DeviationStats {
    double minMm = 0, meanMm = 0, rmsMm = 0, maxMm = 0, scaleMaxMm = 0.01;  // unsigned
    bool isSigned = false;
    double minSignedMm = 0, maxSignedMm = 0;
    double withinTolerance = 1;  // share of counted vertices with |d| <= tolerance
    uint64_t vertices = 0;       // vertices counted in the statistics
    uint64_t nonFiniteVertices = 0;
    // Counts over [-scaleMax, scaleMax] when signed, else over [0, scaleMax], equal bins.
    std::array<uint64_t, kDeviationHistogramBins> histogram{};
};

// Colour of a deviation d (mm) on the ramp: unsigned over 0 .. scale, signed over
// -scale .. scale; with a tolerance band the band's pass/fail colours.
void deviationColor(double d, const DeviationStats& s, double tolerance, float* rgb);

class DeviationMapper {
public:
    DeviationMapper(std::span<const MeshRecord> target, std::span<const float> refSoup,
                    const DeviationOptions& options);

    uint64_t totalVertices() const { return total_; }
    uint64_t doneVertices() const { return done_; }
    bool referenceClosed() const { return closed_; }

    // Measures up to `budget` more vertices; false once all are measured.
    bool step(uint64_t budget);
    // After the last step: the statistics, and the colours of every record.
    const DeviationStats& finish();
    const std::vector<float>& colors(std::size_t record) const { return colors_[record]; }

private:
    double measure(double x, double y, double z);
    void shareCells(const FiniteBox& box);
    double sharedDistance(uint32_t first) const;

    std::span<const MeshRecord> target_;
    DeviationOptions options_;
    TriangleBvh bvh_;
    bool closed_ = false;
    double orientation_ = 1;  // -1 when B's surface is turned inside out
    uint32_t hint_ = 0;       // tree position of the last nearest triangle (vertices come in order)
    double min_[3] = {0, 0, 0}, diagonal_ = 1e-6;
    uint64_t total_ = 0, done_ = 0;
    std::size_t record_ = 0, vertex_ = 0;
    std::vector<std::vector<double>> distances_;  // signed or unsigned mm; NaN for skipped
    std::vector<std::vector<float>> colors_;
    std::vector<uint32_t> firstOfCell_;      // per vertex (global number): first vertex of its cell
    std::vector<std::size_t> recordStart_;   // global number of each record's first vertex
    DeviationStats stats_;
    bool finished_ = false;
};

}  // namespace kestrune::kernel
