#include <new>

#include "export.hpp"
#include "kernel/triangle_adjacency.hpp"

using namespace kestrune::kernel;

namespace {

uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// index_length -1: no index. Returns the adjacency (free with kernel_adjacency_free), 0 when
// the mesh has no triangles, more than 350 000, or memory is short.
KERNEL_EXPORT(kernel_adjacency_build)
TriangleAdjacency* kernel_adjacency_build(const float* positions, uint32_t positions_length,
                                          const uint32_t* indices, int32_t index_length) {
    std::optional<std::span<const uint32_t>> index;
    if (index_length >= 0) index = std::span<const uint32_t>(indices, static_cast<uint32_t>(index_length));
    auto built = buildTriangleAdjacency(std::span<const float>(positions, positions_length), index);
    if (!built) return nullptr;
    return new (std::nothrow) TriangleAdjacency(std::move(*built));
}

// Writes to the scratch, as 32-bit words: triangle count, neighbour entries, then the
// addresses of the offsets (triangle count + 1) and the neighbours.
KERNEL_EXPORT(kernel_adjacency_describe) void kernel_adjacency_describe(const TriangleAdjacency* a) {
    auto* out = reinterpret_cast<uint32_t*>(wasm::scratch());
    out[0] = a->triCount;
    out[1] = static_cast<uint32_t>(a->neighbours.size());
    out[2] = address(a->offsets.data());
    out[3] = address(a->neighbours.data());
}

KERNEL_EXPORT(kernel_adjacency_free) void kernel_adjacency_free(TriangleAdjacency* a) { delete a; }

// Regions grown from `seed` over an adjacency given as its arrays, with one unit normal per
// triangle. Returns the result (free with kernel_regions_free), 0 when memory is short.
KERNEL_EXPORT(kernel_regions_grow)
FeatureRegions* kernel_regions_grow(const uint32_t* offsets, const uint32_t* neighbours,
                                    uint32_t tri_count, const float* normals, uint32_t seed,
                                    double flat_cos, double smooth_cos, uint32_t cap) {
    TriangleAdjacency adjacency;
    adjacency.triCount = tri_count;
    adjacency.offsets.assign(offsets, offsets + tri_count + 1);
    adjacency.neighbours.assign(neighbours, neighbours + adjacency.offsets[tri_count]);
    auto* result = new (std::nothrow) FeatureRegions(growFeatureRegions(
        adjacency, std::span<const float>(normals, std::size_t{3} * tri_count), seed, flat_cos, smooth_cos, cap));
    return result;
}

// Writes to the scratch, as doubles: the smallest normal · seed normal over the smooth
// region, the flat count, the smooth count, then the addresses of both lists.
KERNEL_EXPORT(kernel_regions_describe) void kernel_regions_describe(const FeatureRegions* r) {
    double* out = wasm::scratch();
    out[0] = r->minSeedDot;
    out[1] = static_cast<double>(r->flat.size());
    out[2] = static_cast<double>(r->smooth.size());
    out[3] = address(r->flat.data());
    out[4] = address(r->smooth.data());
}

KERNEL_EXPORT(kernel_regions_free) void kernel_regions_free(FeatureRegions* r) { delete r; }
