// Crease-angle normal rebuild: angle-weighted smooth normals that do not smooth across
// edges sharper than the crease angle, with vertices split where normals differ.
// Positions are welded only to find which faces meet; input vertices are never merged,
// so UV and colour seams keep their own vertices and get consistent normals.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrune::kernel {

struct CreaseInput {
    std::span<const float> positions;            // 3 per vertex
    std::span<const uint32_t> indices;           // 3 per triangle
    std::optional<std::span<const float>> uvs;   // 2 per vertex; used only when long enough
    std::optional<std::span<const float>> colors;  // 3 per vertex; used only when long enough
    double creaseAngleDeg = 42;
    bool positionsAlreadyWelded = false;
};

struct CreaseOutput {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint32_t> indices;  // one per input corner
    std::optional<std::vector<float>> uvs;
    std::optional<std::vector<float>> colors;
};

CreaseOutput rebuildCreaseNormals(const CreaseInput& input);

}  // namespace kestrune::kernel
