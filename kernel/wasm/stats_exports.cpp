// Model statistics: the background area/volume sums and the exact pass with edge topology.
#include <new>

#include "export.hpp"
#include "kernel/mesh_stats.hpp"

using namespace kestrune::kernel;

namespace {

// index_length -1: the mesh has no index. matrix: 16 doubles, column-major.
MeshRecord record(const float* positions, uint32_t positions_length, const uint32_t* indices,
                  int32_t index_length, const double* matrix) {
    MeshRecord r{{positions, positions_length}, std::nullopt, {}};
    if (index_length >= 0) {
        r.indices = std::span<const uint32_t>(indices, static_cast<uint32_t>(index_length));
    }
    for (int i = 0; i < 16; ++i) r.matrixWorld[i] = matrix[i];
    return r;
}

}  // namespace

// sums: 2 doubles (area, signed volume), read and updated, so meshes add up in one running sum.
KERNEL_EXPORT(kernel_area_volume_add)
void kernel_area_volume_add(const float* positions, uint32_t positions_length,
                            const uint32_t* indices, int32_t index_length, const double* matrix,
                            double* sums) {
    AreaVolume acc{sums[0], sums[1]};
    accumulateAreaVolume(record(positions, positions_length, indices, index_length, matrix), acc);
    sums[0] = acc.area;
    sums[1] = acc.signedVolume;
}

// 0 when the pass cannot be allocated.
KERNEL_EXPORT(kernel_exact_stats_create) ExactMeshStats* kernel_exact_stats_create(double diagonal) {
    return new (std::nothrow) ExactMeshStats(diagonal);
}

KERNEL_EXPORT(kernel_exact_stats_add)
void kernel_exact_stats_add(ExactMeshStats* stats, const float* positions, uint32_t positions_length,
                            const uint32_t* indices, int32_t index_length, const double* matrix) {
    stats->addMesh(record(positions, positions_length, indices, index_length, matrix));
}

// Writes to the scratch, as doubles: area, signed volume, box empty (1/0), min x y z,
// max x y z, distinct vertices, edges, open edges, non-manifold edges, topology valid (1/0).
KERNEL_EXPORT(kernel_exact_stats_describe)
void kernel_exact_stats_describe(const ExactMeshStats* stats) {
    double* out = wasm::scratch();
    const EdgeTopology t = stats->topology();
    out[0] = stats->sums().area;
    out[1] = stats->sums().signedVolume;
    out[2] = stats->boxEmpty() ? 1 : 0;
    for (int a = 0; a < 3; ++a) {
        out[3 + a] = stats->boxMin()[a];
        out[6 + a] = stats->boxMax()[a];
    }
    out[9] = t.vertices;
    out[10] = t.edges;
    out[11] = t.openEdges;
    out[12] = t.nonManifoldEdges;
    out[13] = stats->topologyValid() ? 1 : 0;
}

KERNEL_EXPORT(kernel_exact_stats_destroy) void kernel_exact_stats_destroy(ExactMeshStats* stats) {
    delete stats;
}
