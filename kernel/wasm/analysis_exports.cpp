// Mesh analyses for the heavy-geometry worker: defect edges, wall thickness and deviation.
// Each is an object created over a record table (record_table.hpp), advanced in steps so
// the worker can report progress between them, then described through the scratch.
// The record arrays must stay in kernel memory until the object is destroyed.
#include <memory>
#include <new>
#include <utility>

#include "export.hpp"
#include "kernel/mesh_defects.hpp"
#include "kernel/mesh_deviation.hpp"
#include "kernel/wall_thickness.hpp"
#include "record_table.hpp"

using namespace kestrune::kernel;
using kestrune::kernel::wasm::address;
using kestrune::kernel::wasm::RecordTable;

namespace {

struct DefectJob {
    RecordTable table;
    DefectFinder finder;
    MeshDefects result;
    DefectJob(const uint32_t* words, uint32_t count, double diagonal, double max_triangles)
        : table(words, count),
          finder(table.records, diagonal, static_cast<uint64_t>(max_triangles)) {}
};

struct ThicknessJob {
    RecordTable table;
    ThicknessMapper mapper;
    ThicknessJob(const uint32_t* words, uint32_t count, double diagonal)
        : table(words, count), mapper(table.records, table.normals, diagonal) {}
};

struct ThicknessShareJob {
    RecordTable table;
    ThicknessShare share;
    ThicknessShareJob(const uint32_t* words, uint32_t count, double diagonal, TriangleBvh tree,
                      std::span<const uint32_t> cells)
        : table(words, count), share(table.records, table.normals, diagonal, std::move(tree), cells) {}
};

struct DeviationJob {
    RecordTable table;
    DeviationMapper mapper;
    DeviationJob(const uint32_t* words, uint32_t count, const float* soup, uint32_t soup_length,
                 const DeviationOptions& options)
        : table(words, count), mapper(table.records, std::span<const float>(soup, soup_length), options) {}
};

struct DeviationShareJob {
    RecordTable table;
    DeviationMapper mapper;
    DeviationShareJob(const uint32_t* words, uint32_t count, TriangleBvh tree, double first, double end,
                      double unit_to_mm, std::span<const uint32_t> cells)
        : table(words, count),
          mapper(table.records, std::move(tree), static_cast<uint64_t>(first), static_cast<uint64_t>(end),
                 unit_to_mm, cells) {}
};

void writeDeviationStats(const DeviationStats& s) {
    double* out = wasm::scratch();
    out[0] = s.minMm;
    out[1] = s.meanMm;
    out[2] = s.rmsMm;
    out[3] = s.maxMm;
    out[4] = s.scaleMaxMm;
    out[5] = s.isSigned ? 1 : 0;
    out[6] = s.minSignedMm;
    out[7] = s.maxSignedMm;
    out[8] = s.withinTolerance;
    out[9] = static_cast<double>(s.vertices);
    out[10] = static_cast<double>(s.nonFiniteVertices);
    for (int i = 0; i < kDeviationHistogramBins; ++i) out[11 + i] = static_cast<double>(s.histogram[i]);
}

}  // namespace

// 0 when the job cannot be allocated.
KERNEL_EXPORT(kernel_defects_create)
DefectJob* kernel_defects_create(const uint32_t* records, uint32_t count, double diagonal,
                                 double max_triangles) {
    return new (std::nothrow) DefectJob(records, count, diagonal, max_triangles);
}

// 1 while triangles remain; writes examined and progress denominator to the scratch.
KERNEL_EXPORT(kernel_defects_step) int32_t kernel_defects_step(DefectJob* job, uint32_t budget) {
    const bool more = job->finder.step(budget);
    wasm::scratch()[0] = static_cast<double>(job->finder.examined());
    wasm::scratch()[1] = static_cast<double>(job->finder.progressDenominator());
    return more ? 1 : 0;
}

// Finishes and writes to the scratch, as doubles: open edges, non-manifold edges, truncated,
// examined, total and non-finite triangles, region count, then the addresses of the open
// positions, non-manifold positions, open region numbers and non-manifold region numbers.
KERNEL_EXPORT(kernel_defects_finish) void kernel_defects_finish(DefectJob* job) {
    job->result = job->finder.finish();
    const MeshDefects& d = job->result;
    double* out = wasm::scratch();
    out[0] = d.openEdges;
    out[1] = d.nonManifoldEdges;
    out[2] = d.truncated ? 1 : 0;
    out[3] = static_cast<double>(d.examinedTriangles);
    out[4] = static_cast<double>(d.totalTriangles);
    out[5] = static_cast<double>(d.nonFiniteTriangles);
    out[6] = static_cast<double>(d.regions.size());
    out[7] = address(d.openPositions.data());
    out[8] = address(d.nmPositions.data());
    out[9] = address(d.openRegion.data());
    out[10] = address(d.nmRegion.data());
}

// Region i to the scratch: kind (0 open, 1 non-manifold), edges, length, closed loop,
// min x y z, max x y z.
KERNEL_EXPORT(kernel_defects_region) void kernel_defects_region(const DefectJob* job, uint32_t i) {
    const DefectRegion& r = job->result.regions[i];
    double* out = wasm::scratch();
    out[0] = r.kind;
    out[1] = r.edges;
    out[2] = r.length;
    out[3] = r.closedLoop ? 1 : 0;
    for (int k = 0; k < 3; ++k) {
        out[4 + k] = r.lo[k];
        out[7 + k] = r.hi[k];
    }
}

KERNEL_EXPORT(kernel_defects_destroy) void kernel_defects_destroy(DefectJob* job) { delete job; }

KERNEL_EXPORT(kernel_thickness_create)
ThicknessJob* kernel_thickness_create(const uint32_t* records, uint32_t count, double diagonal) {
    return new (std::nothrow) ThicknessJob(records, count, diagonal);
}

// 1 while vertices remain; writes done and total vertices to the scratch.
KERNEL_EXPORT(kernel_thickness_step) int32_t kernel_thickness_step(ThicknessJob* job, uint32_t budget) {
    const bool more = job->mapper.step(budget);
    wasm::scratch()[0] = static_cast<double>(job->mapper.doneVertices());
    wasm::scratch()[1] = static_cast<double>(job->mapper.totalVertices());
    return more ? 1 : 0;
}

// To the scratch: min thickness, reference thickness, grid, triangles in the tree.
KERNEL_EXPORT(kernel_thickness_describe) void kernel_thickness_describe(const ThicknessJob* job) {
    double* out = wasm::scratch();
    out[0] = job->mapper.minThickness();
    out[1] = job->mapper.constants().reference;
    out[2] = job->mapper.constants().grid;
    out[3] = job->mapper.tree().triCount();
}

// Address of the record's colours (3 floats per vertex).
KERNEL_EXPORT(kernel_thickness_colors)
uint32_t kernel_thickness_colors(const ThicknessJob* job, uint32_t record) {
    return address(job->mapper.colors(record).data());
}

KERNEL_EXPORT(kernel_thickness_destroy) void kernel_thickness_destroy(ThicknessJob* job) { delete job; }

// The finite triangles of the records as a tree for handing to the share jobs
// (kernel_bvh_parts); 0 when memory is short.
KERNEL_EXPORT(kernel_thickness_tree_create)
TriangleBvh* kernel_thickness_tree_create(const uint32_t* records, uint32_t count) {
    const RecordTable table(records, count);
    return new (std::nothrow) TriangleBvh(thicknessSoup(table.records));
}

struct ThicknessCells {
    std::vector<uint32_t> cells;
    std::vector<std::vector<float>> madeNormals;
};

// The vertices' first vertex of equal key (thicknessCells): writes their count and address
// to the scratch; the normals made for records without them through
// kernel_thickness_cells_normals; 0 when memory is short.
KERNEL_EXPORT(kernel_thickness_cells_create)
ThicknessCells* kernel_thickness_cells_create(const uint32_t* records, uint32_t count, double diagonal) {
    const RecordTable table(records, count);
    auto* out = new (std::nothrow) ThicknessCells;
    if (out) {
        out->cells = thicknessCells(table.records, table.normals, diagonal, &out->madeNormals);
        wasm::scratch()[0] = static_cast<double>(out->cells.size());
        wasm::scratch()[1] = address(out->cells.data());
    }
    return out;
}

// Address of the normals made for the record (3 floats per vertex), 0 where they were given.
KERNEL_EXPORT(kernel_thickness_cells_normals)
uint32_t kernel_thickness_cells_normals(const ThicknessCells* cells, uint32_t record) {
    const std::vector<float>& made = cells->madeNormals[record];
    return made.empty() ? 0 : address(made.data());
}

KERNEL_EXPORT(kernel_thickness_cells_destroy) void kernel_thickness_cells_destroy(ThicknessCells* cells) {
    delete cells;
}

// A share of the vertices against a tree adopted from the parts of
// kernel_thickness_tree_create's (kernel_bvh_room, checked), which the share takes over, with
// the records' cells (cell_count 0: found here); starts with no range
// (kernel_thickness_share_range). Writes the reference thickness to the scratch; 0 when
// memory is short (the tree is then destroyed).
KERNEL_EXPORT(kernel_thickness_share_create)
ThicknessShareJob* kernel_thickness_share_create(const uint32_t* records, uint32_t count, double diagonal,
                                                 TriangleBvh* tree, const uint32_t* cells, uint32_t cell_count) {
    const std::unique_ptr<TriangleBvh> owned(tree);
    auto* job = new (std::nothrow) ThicknessShareJob(records, count, diagonal, std::move(*owned),
                                                     std::span<const uint32_t>(cells, cell_count));
    if (job) wasm::scratch()[0] = job->share.constants().reference;
    return job;
}

KERNEL_EXPORT(kernel_thickness_share_range)
void kernel_thickness_share_range(ThicknessShareJob* job, double first, double end) {
    job->share.measureRange(static_cast<uint64_t>(first), static_cast<uint64_t>(end));
}

// 1 while vertices of the range remain; writes done and total vertices to the scratch.
KERNEL_EXPORT(kernel_thickness_share_step)
int32_t kernel_thickness_share_step(ThicknessShareJob* job, uint32_t budget) {
    const bool more = job->share.step(budget);
    wasm::scratch()[0] = static_cast<double>(job->share.doneVertices());
    wasm::scratch()[1] = static_cast<double>(job->share.totalVertices());
    return more ? 1 : 0;
}

// Address of the range's values (floats, one per vertex).
KERNEL_EXPORT(kernel_thickness_share_values)
uint32_t kernel_thickness_share_values(const ThicknessShareJob* job) {
    return address(job->share.values().data());
}

KERNEL_EXPORT(kernel_thickness_share_destroy) void kernel_thickness_share_destroy(ThicknessShareJob* job) {
    delete job;
}

// The colours and smallest thickness of every share's values joined (one float per vertex),
// with the cells (cell_count 0: every vertex its own); writes the smallest thickness to the
// scratch; 0 when memory is short.
KERNEL_EXPORT(kernel_thickness_summary_create)
ThicknessSummary* kernel_thickness_summary_create(const float* values, uint32_t vertices, const uint32_t* cells,
                                                  uint32_t cell_count, const uint32_t* vertex_counts,
                                                  uint32_t record_count, double reference) {
    const std::vector<std::size_t> counts(vertex_counts, vertex_counts + record_count);
    auto* summary = new (std::nothrow) ThicknessSummary(summarizeThickness(
        std::span<const float>(values, vertices), std::span<const uint32_t>(cells, cell_count), counts, reference));
    if (summary) wasm::scratch()[0] = summary->minThickness;
    return summary;
}

KERNEL_EXPORT(kernel_thickness_summary_colors)
uint32_t kernel_thickness_summary_colors(const ThicknessSummary* summary, uint32_t record) {
    return address(summary->colors[record].data());
}

KERNEL_EXPORT(kernel_thickness_summary_destroy) void kernel_thickness_summary_destroy(ThicknessSummary* summary) {
    delete summary;
}

// tolerance_mm 0: no tolerance band; allow_sign 0: unsigned even for a closed reference.
KERNEL_EXPORT(kernel_deviation_create)
DeviationJob* kernel_deviation_create(const uint32_t* records, uint32_t count, const float* soup,
                                      uint32_t soup_length, double unit_to_mm, int32_t allow_sign,
                                      double tolerance_mm) {
    DeviationOptions options;
    options.unitToMm = unit_to_mm;
    options.allowSign = allow_sign != 0;
    options.toleranceMm = tolerance_mm;
    return new (std::nothrow) DeviationJob(records, count, soup, soup_length, options);
}

KERNEL_EXPORT(kernel_deviation_step) int32_t kernel_deviation_step(DeviationJob* job, uint32_t budget) {
    const bool more = job->mapper.step(budget);
    wasm::scratch()[0] = static_cast<double>(job->mapper.doneVertices());
    wasm::scratch()[1] = static_cast<double>(job->mapper.totalVertices());
    return more ? 1 : 0;
}

// Finishes and writes to the scratch: min, mean, RMS, max, scale max (mm), signed (1/0),
// min signed, max signed, share within tolerance, counted vertices, non-finite vertices,
// then the histogram's bins.
KERNEL_EXPORT(kernel_deviation_finish) void kernel_deviation_finish(DeviationJob* job) {
    writeDeviationStats(job->mapper.finish());
}

KERNEL_EXPORT(kernel_deviation_colors)
uint32_t kernel_deviation_colors(const DeviationJob* job, uint32_t record) {
    return address(job->mapper.colors(record).data());
}

KERNEL_EXPORT(kernel_deviation_destroy) void kernel_deviation_destroy(DeviationJob* job) { delete job; }

// B's finite triangles as a tree for handing to the share jobs (kernel_bvh_parts); 0 when
// memory is short.
KERNEL_EXPORT(kernel_deviation_tree_create)
TriangleBvh* kernel_deviation_tree_create(const float* soup, uint32_t soup_length) {
    std::vector<float> storage;
    return new (std::nothrow) TriangleBvh(finiteReferenceSoup(std::span<const float>(soup, soup_length), storage));
}

// Writes to the scratch: B closed (1/0), B's orientation (1 or -1).
KERNEL_EXPORT(kernel_deviation_reference_side)
void kernel_deviation_reference_side(const float* soup, uint32_t soup_length) {
    std::vector<float> storage;
    const ReferenceSide side = referenceSide(finiteReferenceSoup(std::span<const float>(soup, soup_length), storage));
    wasm::scratch()[0] = side.closed ? 1 : 0;
    wasm::scratch()[1] = side.orientation;
}

// The vertex cells of the records (deviationCells): writes their count and address to the
// scratch; the object holding them goes to kernel_deviation_cells_destroy.
KERNEL_EXPORT(kernel_deviation_cells_create)
std::vector<uint32_t>* kernel_deviation_cells_create(const uint32_t* records, uint32_t count) {
    const RecordTable table(records, count);
    auto* cells = new (std::nothrow) std::vector<uint32_t>(deviationCells(table.records));
    if (cells) {
        wasm::scratch()[0] = static_cast<double>(cells->size());
        wasm::scratch()[1] = address(cells->data());
    }
    return cells;
}

KERNEL_EXPORT(kernel_deviation_cells_destroy) void kernel_deviation_cells_destroy(std::vector<uint32_t>* cells) {
    delete cells;
}

// A share of A's vertices, first .. end - 1, against a tree adopted from the parts of
// kernel_deviation_tree_create's (kernel_bvh_room, checked), which the share takes over, with
// the records' cells (cell_count 0: found here); 0 when memory is short (the tree is then
// destroyed).
KERNEL_EXPORT(kernel_deviation_share_create)
DeviationShareJob* kernel_deviation_share_create(const uint32_t* records, uint32_t count, TriangleBvh* tree,
                                                 double first, double end, double unit_to_mm,
                                                 const uint32_t* cells, uint32_t cell_count) {
    const std::unique_ptr<TriangleBvh> owned(tree);
    return new (std::nothrow) DeviationShareJob(records, count, std::move(*owned), first, end, unit_to_mm,
                                                std::span<const uint32_t>(cells, cell_count));
}

// 1 while vertices remain; writes done and total vertices of the share to the scratch.
KERNEL_EXPORT(kernel_deviation_share_step)
int32_t kernel_deviation_share_step(DeviationShareJob* job, uint32_t budget) {
    const bool more = job->mapper.step(budget);
    wasm::scratch()[0] = static_cast<double>(job->mapper.doneVertices());
    wasm::scratch()[1] = static_cast<double>(job->mapper.totalVertices());
    return more ? 1 : 0;
}

// The share moves on to vertices first .. end - 1.
KERNEL_EXPORT(kernel_deviation_share_range)
void kernel_deviation_share_range(DeviationShareJob* job, double first, double end) {
    job->mapper.measureRange(static_cast<uint64_t>(first), static_cast<uint64_t>(end));
}

// Address of the share's distances (doubles, one per vertex of its range).
KERNEL_EXPORT(kernel_deviation_share_distances)
uint32_t kernel_deviation_share_distances(const DeviationShareJob* job) {
    return address(job->mapper.sideDistances().data());
}

KERNEL_EXPORT(kernel_deviation_share_destroy) void kernel_deviation_share_destroy(DeviationShareJob* job) {
    delete job;
}

// The statistics (to the scratch, as kernel_deviation_finish writes them) and colours of
// every share's distances joined (side_mm: one double per vertex of A; vertex_counts: one
// per record); 0 when memory is short.
KERNEL_EXPORT(kernel_deviation_summary_create)
DeviationSummary* kernel_deviation_summary_create(const double* side_mm, uint32_t vertices,
                                                  const uint32_t* vertex_counts, uint32_t record_count,
                                                  int32_t closed, double orientation, double tolerance_mm) {
    const std::vector<std::size_t> counts(vertex_counts, vertex_counts + record_count);
    auto* summary = new (std::nothrow) DeviationSummary(summarizeDeviation(
        std::span<const double>(side_mm, vertices), counts, ReferenceSide{closed != 0, orientation}, tolerance_mm));
    if (summary) writeDeviationStats(summary->stats);
    return summary;
}

KERNEL_EXPORT(kernel_deviation_summary_colors)
uint32_t kernel_deviation_summary_colors(const DeviationSummary* summary, uint32_t record) {
    return address(summary->colors[record].data());
}

KERNEL_EXPORT(kernel_deviation_summary_destroy) void kernel_deviation_summary_destroy(DeviationSummary* summary) {
    delete summary;
}
