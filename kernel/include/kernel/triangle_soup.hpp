// World-space triangle soup from the mesh records the viewer sends to the geometry worker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrune::kernel {

struct MeshRecord {
    std::span<const float> positions;                    // x, y, z per vertex, local space
    std::optional<std::span<const uint32_t>> indices;    // 3 per triangle; none: non-indexed
    std::array<double, 16> matrixWorld;                  // column-major
};

// Triangles a record can give at most: floor(indices / 3), or floor(positions / 9) without index.
std::size_t soupTriangleBound(const MeshRecord& record);

// Writes the record's world triangles (9 floats each) to out, which has room for
// soupTriangleBound(record) triangles; returns the number written. Triangles with an index
// beyond the record's vertices are left out: they have no corners to take. When
// triangle_numbers is given, it receives the record's own number of each triangle written.
std::size_t appendTriangleSoup(const MeshRecord& record, float* out,
                               uint32_t* triangle_numbers = nullptr);

// 9 floats per triangle, records in order.
std::vector<float> buildTriangleSoup(std::span<const MeshRecord> records);

}  // namespace kestrune::kernel
