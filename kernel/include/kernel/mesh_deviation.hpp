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
//
// The work splits over threads: one builds B's tree (`deviationReferenceSoup`, then a
// TriangleBvh handed over as its parts), one judges B's closedness (`referenceSide`), one
// finds which vertices of A share a cell (`deviationCells`), each share mapper measures a
// range of A's vertices, and `summarizeDeviation` turns all of them
// into the statistics and colours; the result equals the one-thread mapper's.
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

// Whether B is closed and which way it is turned, judged on its finite soup.
struct ReferenceSide {
    bool closed = false;
    double orientation = 1;  // -1 when B's surface is turned inside out
};
ReferenceSide referenceSide(std::span<const float> finiteSoup);

// B's triangles without those that have a NaN or infinite corner.
std::vector<float> deviationReferenceSoup(std::span<const float> soup);
// The same without a copy when every corner is finite (the usual case): the soup's whole
// triangles themselves; otherwise deviationReferenceSoup's, kept in `storage`.
std::span<const float> finiteReferenceSoup(std::span<const float> soup, std::vector<float>& storage);

struct DeviationSummary {
    DeviationStats stats;
    std::vector<std::vector<float>> colors;  // per record, 3 floats per vertex
};

// sideMm: per vertex of A in global order, the distance in mm with the sign of the nearest
// triangle's side (NaN for a skipped vertex); recordVertices: vertices of each record.
DeviationSummary summarizeDeviation(std::span<const double> sideMm,
                                    std::span<const std::size_t> recordVertices,
                                    const ReferenceSide& side, double toleranceMm);

// Per vertex of A (global number over the records), the number of the first vertex in its
// quantisation cell, whose distance it shares; empty at or below 80000 vertices.
std::vector<uint32_t> deviationCells(std::span<const MeshRecord> target);

class DeviationMapper {
public:
    DeviationMapper(std::span<const MeshRecord> target, std::span<const float> refSoup,
                    const DeviationOptions& options);
    // One share: A's vertices first .. end - 1 (global numbering over the records) against a
    // tree built elsewhere from `deviationReferenceSoup`; read `sideDistances` after the steps.
    // cells: `deviationCells` of the records computed elsewhere (anything else is ignored and
    // they are computed here).
    DeviationMapper(std::span<const MeshRecord> target, TriangleBvh tree, uint64_t first,
                    uint64_t end, double unitToMm, std::span<const uint32_t> cells = {});

    // Vertices of the measured range, and those measured so far.
    uint64_t totalVertices() const { return end_ - first_; }
    uint64_t doneVertices() const { return next_ - first_; }
    bool referenceClosed() const { return side_.closed; }

    // A share mapper moves on to another range (its distances replace the last range's).
    void measureRange(uint64_t first, uint64_t end);

    // Measures up to `budget` more vertices; false once all are measured.
    bool step(uint64_t budget);
    // The measured range's distances, signed by side (see summarizeDeviation).
    std::span<const double> sideDistances() const { return distances_; }
    // After the last step: the statistics, and the colours of every record.
    const DeviationStats& finish();
    const std::vector<float>& colors(std::size_t record) const { return summary_.colors[record]; }

private:
    struct FiniteSoup {
        explicit FiniteSoup(std::span<const float> soup) : triangles(finiteReferenceSoup(soup, storage)) {}
        std::vector<float> storage;
        std::span<const float> triangles;
    };
    DeviationMapper(std::span<const MeshRecord> target, const FiniteSoup& soup, const DeviationOptions& options);
    void scanTarget(std::span<const uint32_t> cells);
    double measure(double x, double y, double z);
    WorldPoint vertexAt(uint64_t global) const;

    std::span<const MeshRecord> target_;
    DeviationOptions options_;
    TriangleBvh bvh_;
    ReferenceSide side_;
    uint32_t hint_ = 0;       // tree position of the last nearest triangle (vertices come in order)
    uint64_t total_ = 0, first_ = 0, end_ = 0, next_ = 0;
    std::vector<double> distances_;          // per vertex first_ .. end_ - 1; NaN for skipped
    std::vector<uint32_t> firstOfCell_;      // per vertex (global number): first vertex of its cell
    std::vector<std::size_t> recordStart_;   // global number of each record's first vertex
    DeviationSummary summary_;
    bool finished_ = false;
};

}  // namespace kestrune::kernel
