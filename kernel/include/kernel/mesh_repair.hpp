// Automatic repair of one mesh in its local coordinates: corners welded on the quantisation
// grid for topology, degenerate and duplicate triangles removed, orientation made consistent
// within each connected piece and closed pieces turned outward, small closed holes filled,
// crease-angle normals rebuilt.
//
// Contract: the input spans are only read during the call; the output owns its arrays.
// Corners whose positions fall into one grid cell are one vertex for the topology, but output
// vertices stay apart where their UVs or colours differ, so texture and colour seams survive.
// Input normals are not used: the output's normals come from the crease rebuild. Every kept
// triangle carries its group (material) number; output triangles are ordered by group, groups
// in order of first appearance, and triangles without a group (kNoGroup) come last, outside
// every output group. Bad input never fails the call: a non-finite vertex or an index beyond
// the vertices drops its triangles. The result is deterministic.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrune::kernel {

inline constexpr uint32_t kNoGroup = UINT32_MAX;
// Closed boundary loops of up to this many edges are filled; longer ones stay open.
inline constexpr uint32_t kMaxFilledHoleEdges = 240;

struct RepairInput {
    std::span<const float> positions;                  // 3 per vertex
    std::optional<std::span<const uint32_t>> indices;  // 3 per triangle; none: 3 vertices each
    std::optional<std::span<const float>> uvs;         // 2 per vertex; used only when long enough
    std::optional<std::span<const float>> colors;      // 3 per vertex; used only when long enough
    std::optional<std::span<const uint32_t>> groups;   // one per input triangle; used when long enough
    double creaseAngleDeg = 42;
};

struct RepairReport {
    uint64_t weldedVertices = 0;        // input vertices minus output vertices before normals
    uint64_t snappedVertices = 0;       // vertices the weld moved onto another one's position
    uint64_t degenerateRemoved = 0;     // bad index, non-finite corner, repeated corner, no area
    uint64_t duplicateTrisRemoved = 0;  // same three vertices as an earlier triangle, any winding
    uint64_t flippedNormals = 0;        // triangles whose final winding differs from the input
    uint64_t holesFilled = 0;
    uint64_t addedTriangles = 0;
    uint64_t holesLeftOpen = 0;         // connected runs of boundary edges still open
    uint64_t openEdgesLeft = 0;         // boundary edges still open

    // Whether the shape changed: merging vertices that already coincide (a triangle soup, the
    // seams of a closed solid) changes nothing that can be seen, and holes left open are no fix.
    bool changed() const {
        return snappedVertices + degenerateRemoved + duplicateTrisRemoved + flippedNormals + holesFilled > 0;
    }
};

struct RepairGroup {
    uint32_t start;  // first index (3 per triangle)
    uint32_t count;  // indices
    uint32_t group;  // the input's group number
};

struct RepairOutput {
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> normals;    // 3 per vertex
    std::vector<uint32_t> indices;
    std::optional<std::vector<float>> uvs;     // when the input's were used
    std::optional<std::vector<float>> colors;  // when the input's were used
    std::vector<RepairGroup> groups;           // empty when the input had none
    std::vector<uint32_t> filledTriangles;     // output triangle numbers added by filling
    std::vector<uint32_t> flippedTriangles;    // output triangle numbers whose winding changed
    std::vector<float> openEdgePositions;      // 6 per boundary edge left open
    RepairReport report;
};

RepairOutput repairMesh(const RepairInput& input);

// Triangles closing the loop of vertex numbers (3 per triangle, in loop order so they wind
// along the loop). Loops of up to 64 vertices with a usable plane are ear-clipped in that
// plane; otherwise, or when clipping stalls, the loop is fanned around one new vertex at its
// centroid, numbered `new_vertex`, whose position is written to `centre`. `positions` holds
// 3 floats per vertex number.
std::vector<uint32_t> triangulateHoleLoop(std::span<const uint32_t> loop,
                                          std::span<const float> positions,
                                          uint32_t new_vertex, double centre[3]);

}  // namespace kestrune::kernel
