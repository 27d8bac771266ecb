// Weld ids of the crease rebuild: a vertex's key is each coordinate times
// k = 1 / max(L * 1e-6, 1e-9) rounded half up (L the diagonal of the positions' box);
// ids are numbered in order of first appearance.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrune::kernel {

// Scale factor k for positions whose box diagonal is L.
double weldScale(double box_diagonal);

// One id per vertex (vertex_count of them); returns the number of distinct ids.
// A vertex with a non-finite coordinate gets an id of its own and stays out of the box:
// it would otherwise turn every key into NaN and weld the whole mesh into one vertex.
uint32_t weldPositions(std::span<const float> positions, std::size_t vertex_count,
                       std::vector<uint32_t>& ids);

}  // namespace kestrune::kernel
