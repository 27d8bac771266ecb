// Feature edges of one mesh for the CAD-edge overlay.
#include <new>

#include "export.hpp"
#include "kernel/feature_edges.hpp"

using namespace kestrune::kernel;

namespace {

template <typename Real>
FeatureEdges* run(const Real* positions, uint32_t positions_length, uint32_t vertex_count,
                  const uint32_t* indices, int32_t index_length, double threshold_dot) {
    FeatureEdgeInput<Real> input;
    input.positions = {positions, positions_length};
    input.vertexCount = vertex_count;
    if (index_length >= 0) input.indices = std::span<const uint32_t>(indices, static_cast<uint32_t>(index_length));
    input.thresholdDot = threshold_dot;
    return new (std::nothrow) FeatureEdges(extractFeatureEdges(input));
}

}  // namespace

// positions: 3 floats (or doubles when positions_are_double is 1) per vertex; index_length -1:
// no index. Returns the result (free with kernel_feature_edges_free), 0 when it cannot be
// allocated.
KERNEL_EXPORT(kernel_feature_edges)
FeatureEdges* kernel_feature_edges(const void* positions, uint32_t positions_length,
                                   int32_t positions_are_double, uint32_t vertex_count,
                                   const uint32_t* indices, int32_t index_length,
                                   double threshold_dot) {
    if (positions_are_double) {
        return run(static_cast<const double*>(positions), positions_length, vertex_count, indices,
                   index_length, threshold_dot);
    }
    return run(static_cast<const float*>(positions), positions_length, vertex_count, indices,
               index_length, threshold_dot);
}

// Writes to the scratch, as 32-bit words: float count (6 per edge), their address, and 1
// when the mesh was too large to number.
KERNEL_EXPORT(kernel_feature_edges_describe)
void kernel_feature_edges_describe(const FeatureEdges* result) {
    auto* out = reinterpret_cast<uint32_t*>(wasm::scratch());
    out[0] = static_cast<uint32_t>(result->positions.size());
    out[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result->positions.data()));
    out[2] = result->tooLarge ? 1 : 0;
}

KERNEL_EXPORT(kernel_feature_edges_free) void kernel_feature_edges_free(FeatureEdges* result) {
    delete result;
}
