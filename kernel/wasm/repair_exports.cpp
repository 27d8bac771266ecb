// Mesh repair for the heavy-geometry worker: one call repairs one mesh, the result is
// described through the scratch and freed by the caller.
#include <new>

#include "export.hpp"
#include "kernel/mesh_repair.hpp"
#include "record_table.hpp"

using namespace kestrune::kernel;
using kestrune::kernel::wasm::address;

static_assert(sizeof(RepairGroup) == 12, "groups are read as three words each");

namespace {

template <typename T>
std::optional<std::span<const T>> optionalArray(const T* data, int32_t length) {
    if (length < 0) return std::nullopt;
    return std::span<const T>(data, static_cast<uint32_t>(length));
}

}  // namespace

// A length of -1 means the array is not given (groups: one number per input triangle,
// 0xFFFFFFFF for none). Returns the result (free with kernel_repair_free), 0 when it cannot
// be allocated.
KERNEL_EXPORT(kernel_repair_mesh)
RepairOutput* kernel_repair_mesh(const float* positions, uint32_t positions_length, const uint32_t* indices,
                                 int32_t index_length, const float* uvs, int32_t uv_length, const float* colors,
                                 int32_t color_length, const uint32_t* groups, int32_t group_length,
                                 double crease_angle_deg) {
    RepairInput input{{positions, positions_length},
                      optionalArray(indices, index_length),
                      optionalArray(uvs, uv_length),
                      optionalArray(colors, color_length),
                      optionalArray(groups, group_length),
                      crease_angle_deg};
    return new (std::nothrow) RepairOutput(repairMesh(input));
}

// Writes to the scratch, as doubles: the report (welded vertices, degenerate, duplicates,
// flipped, holes filled, added triangles, holes left open, open edges left, snapped
// vertices), then vertex
// count, index count, group count, filled count, flipped count, open-edge floats, then the
// addresses of positions, normals, indices, uvs, colors, groups (3 words each: start, count,
// group), filled, flipped and open-edge positions, then 1/0 whether uvs and colors exist.
KERNEL_EXPORT(kernel_repair_describe) void kernel_repair_describe(const RepairOutput* r) {
    double* out = wasm::scratch();
    const RepairReport& report = r->report;
    const uint64_t counts[9] = {report.weldedVertices, report.degenerateRemoved, report.duplicateTrisRemoved,
                                report.flippedNormals,  report.holesFilled,       report.addedTriangles,
                                report.holesLeftOpen,   report.openEdgesLeft,     report.snappedVertices};
    for (int i = 0; i < 9; ++i) out[i] = static_cast<double>(counts[i]);
    out[9] = static_cast<double>(r->normals.size() / 3);
    out[10] = static_cast<double>(r->indices.size());
    out[11] = static_cast<double>(r->groups.size());
    out[12] = static_cast<double>(r->filledTriangles.size());
    out[13] = static_cast<double>(r->flippedTriangles.size());
    out[14] = static_cast<double>(r->openEdgePositions.size());
    out[15] = address(r->positions.data());
    out[16] = address(r->normals.data());
    out[17] = address(r->indices.data());
    out[18] = r->uvs ? address(r->uvs->data()) : 0;
    out[19] = r->colors ? address(r->colors->data()) : 0;
    out[20] = address(r->groups.data());
    out[21] = address(r->filledTriangles.data());
    out[22] = address(r->flippedTriangles.data());
    out[23] = address(r->openEdgePositions.data());
    out[24] = r->uvs ? 1 : 0;
    out[25] = r->colors ? 1 : 0;
}

KERNEL_EXPORT(kernel_repair_free) void kernel_repair_free(RepairOutput* result) { delete result; }
