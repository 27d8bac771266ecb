// Feature edges of a triangle mesh for the CAD-edge overlay: every edge whose two faces meet
// at more than a threshold angle, and every edge that finds no partner. The result is, value
// for value and in the same order, what three.js EdgesGeometry (0.187) gives for the same
// attribute, so the overlay looks the same whichever of the two built it:
// - a corner's key is its coordinates times 10^4, each rounded like Math.round (ties towards
//   +infinity); -0 and 0 are one key, so are all NaNs; two corners meet when their keys do;
// - a triangle with two corners of one key is skipped;
// - an edge met in the opposite direction by a later triangle is drawn, with that later
//   triangle's corner positions, when the dot product of the two face normals is at most
//   `thresholdDot`, and the pair is closed; an edge met again in its own direction, or after
//   its pair was closed, is ignored unless nothing is stored for its own direction yet;
// - the edges left without a partner follow, in the order they were first seen, with the
//   positions of the triangle that first had them;
// - a face normal is (c - b) x (a - b) normalised in double, or zero when its squared
//   length is not above 0 (NaN included);
// - a corner whose vertex index is past the positions, or an index past the index array (the
//   last triangle of an index count that is not a multiple of 3), reads as NaN, as three.js
//   reads undefined.
// Memory: the caller owns every input span; the result owns its vector. Nothing is allocated
// per query beyond the two hash tables sized from the input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrune::kernel {

template <typename Real>
struct FeatureEdgeInput {
    std::span<const Real> positions;               // 3 per vertex
    std::size_t vertexCount = 0;                   // vertices in `positions`
    std::optional<std::span<const uint32_t>> indices;  // corners; none: the vertices in order
    double thresholdDot = 0;                       // cos of the threshold angle
};

struct FeatureEdges {
    std::vector<float> positions;  // 6 per edge: both end points
    bool tooLarge = false;         // more corners than the tables can number; nothing computed
};

// cos(angle) as the caller's own runtime computes it is the threshold; this is the C++ one.
double featureEdgeThresholdDot(double thresholdAngleDeg);

FeatureEdges extractFeatureEdges(const FeatureEdgeInput<float>& input);
FeatureEdges extractFeatureEdges(const FeatureEdgeInput<double>& input);

}  // namespace kestrune::kernel
