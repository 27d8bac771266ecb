// Section contours: a cutter is created for one plane, fed mesh by mesh, then chained; the
// contour stays in kernel memory until destroyed and is read through its arrays.
#include <new>

#include "export.hpp"
#include "kernel/section_contour.hpp"

using namespace kestrune::kernel;

// plane: nx, ny, nz, constant (kept where n . p + constant >= 0). u_axis, v_axis: 0..2.
// 0 when memory is short.
KERNEL_EXPORT(kernel_section_create)
SectionCutter* kernel_section_create(double nx, double ny, double nz, double constant, int32_t u_axis,
                                     double u_sign, int32_t v_axis, double v_sign, double mm_per_unit,
                                     double epsilon) {
    if (u_axis < 0 || u_axis > 2 || v_axis < 0 || v_axis > 2) return nullptr;
    return new (std::nothrow) SectionCutter({nx, ny, nz, constant},
                                            {u_axis, u_sign, v_axis, v_sign, mm_per_unit}, epsilon);
}

// index_length -1: the mesh has no index. matrix: 16 doubles, column-major.
KERNEL_EXPORT(kernel_section_add)
void kernel_section_add(SectionCutter* cutter, const float* positions, uint32_t positions_length,
                        const uint32_t* indices, int32_t index_length, const double* matrix) {
    MeshRecord record{{positions, positions_length}, std::nullopt, {}};
    if (index_length >= 0) {
        record.indices = std::span<const uint32_t>(indices, static_cast<uint32_t>(index_length));
    }
    for (int i = 0; i < 16; ++i) record.matrixWorld[i] = matrix[i];
    cutter->addMesh(record);
}

KERNEL_EXPORT(kernel_section_destroy) void kernel_section_destroy(SectionCutter* cutter) { delete cutter; }

// Chains the segments; 0 when memory is short. On success the scratch holds: polyline
// count, point count, segment count, minU, minV, maxU, maxV, then the addresses of the
// points (2 doubles each), the polyline starts (count + 1 uint32) and the closed flags
// (count bytes).
KERNEL_EXPORT(kernel_section_chain) SectionContour* kernel_section_chain(const SectionCutter* cutter) {
    auto* contour = new (std::nothrow) SectionContour(cutter->chain());
    if (!contour) return nullptr;
    double* out = wasm::scratch();
    out[0] = static_cast<double>(contour->closed.size());
    out[1] = static_cast<double>(contour->points.size() / 2);
    out[2] = contour->segmentCount;
    out[3] = contour->minU;
    out[4] = contour->minV;
    out[5] = contour->maxU;
    out[6] = contour->maxV;
    out[7] = static_cast<double>(reinterpret_cast<uintptr_t>(contour->points.data()));
    out[8] = static_cast<double>(reinterpret_cast<uintptr_t>(contour->polylineStarts.data()));
    out[9] = static_cast<double>(reinterpret_cast<uintptr_t>(contour->closed.data()));
    return contour;
}

KERNEL_EXPORT(kernel_section_contour_destroy)
void kernel_section_contour_destroy(SectionContour* contour) { delete contour; }
