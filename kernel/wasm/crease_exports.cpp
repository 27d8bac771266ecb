#include <new>

#include "export.hpp"
#include "kernel/crease_normals.hpp"

using namespace kestrune::kernel;

namespace {

std::optional<std::span<const float>> optionalArray(const float* data, int32_t length) {
    if (length < 0) return std::nullopt;
    return std::span<const float>(data, static_cast<uint32_t>(length));
}

uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// uv_length / color_length -1: not given. Returns the result (free with
// kernel_crease_free), 0 when it cannot be allocated.
KERNEL_EXPORT(kernel_crease_rebuild)
CreaseOutput* kernel_crease_rebuild(const float* positions, uint32_t positions_length,
                                    const uint32_t* indices, uint32_t index_length,
                                    const float* uvs, int32_t uv_length, const float* colors,
                                    int32_t color_length, double crease_angle_deg,
                                    int32_t positions_already_welded) {
    CreaseInput input{{positions, positions_length},
                      {indices, index_length},
                      optionalArray(uvs, uv_length),
                      optionalArray(colors, color_length),
                      crease_angle_deg,
                      positions_already_welded != 0};
    return new (std::nothrow) CreaseOutput(rebuildCreaseNormals(input));
}

// Writes to the scratch, as 32-bit words: vertex count, index count, then the addresses of
// positions, normals, indices, uvs and colors, then 1/0 whether uvs and colors exist.
KERNEL_EXPORT(kernel_crease_describe) void kernel_crease_describe(const CreaseOutput* result) {
    auto* out = reinterpret_cast<uint32_t*>(wasm::scratch());
    out[0] = static_cast<uint32_t>(result->normals.size() / 3);
    out[1] = static_cast<uint32_t>(result->indices.size());
    out[2] = address(result->positions.data());
    out[3] = address(result->normals.data());
    out[4] = address(result->indices.data());
    out[5] = result->uvs ? address(result->uvs->data()) : 0;
    out[6] = result->colors ? address(result->colors->data()) : 0;
    out[7] = result->uvs ? 1 : 0;
    out[8] = result->colors ? 1 : 0;
}

KERNEL_EXPORT(kernel_crease_free) void kernel_crease_free(CreaseOutput* result) { delete result; }
