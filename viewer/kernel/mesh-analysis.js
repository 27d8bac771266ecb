// The kernel's mesh analyses over WorkerMeshRecord-like records ({ positions, normals | null,
// indices | null, matrixWorld: 16 numbers, column-major }): defect edges with their regions,
// the wall-thickness map and the deviation map. Each runs in steps; onStep(done, total) is
// called after every step, so a worker can report progress between them.
import { KERNEL_OUT_OF_MEMORY_TEXT } from './kernel-instance.js';
import { getKernel } from './loader.js';
import { kernelFailure } from './kernel-failure.js';
import { adoptTreeParts } from './triangle-bvh.js';

const RECORD_WORDS = 7;
const DEFECT_STEP = 32768;
const THICKNESS_STEP = 32768;
const DEVIATION_STEP = 16384;
export const DEVIATION_HISTOGRAM_BINS = 24;

// Copies the records into kernel memory and writes their table; returns its address.
function copyRecords(k, mem, records, withNormals) {
  const table = mem.alloc(Math.max(1, records.length) * RECORD_WORDS * 4);
  records.forEach((r, i) => {
    const words = [
      mem.copyIn(r.positions, Float32Array), r.positions.length,
      r.indices ? mem.copyIn(r.indices, Uint32Array) : 0, r.indices ? r.indices.length : -1,
      mem.copyIn(r.matrixWorld, Float64Array),
      withNormals && r.normals ? mem.copyIn(r.normals, Float32Array) : 0,
      withNormals && r.normals ? r.normals.length : -1,
    ];
    k.u32.set(words.map((w) => w >>> 0), table / 4 + i * RECORD_WORDS);
  });
  return table;
}

function created(handle) {
  if ((handle >>> 0) === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
  return handle >>> 0;
}

function runSteps(k, step, handle, budget, onStep) {
  for (;;) {
    const more = step(handle, budget);
    const f64 = k.f64;
    onStep?.(f64[k.scratch / 8], f64[k.scratch / 8 + 1]);
    if (!more) return;
  }
}

/**
 * Open and non-manifold edges of all records on one grid, judged per record (object).
 * Returns { openPositions, nmPositions (Float32Array, 6 per edge), openRegion, nmRegion
 * (Uint32Array, region number per edge), regions: [{ kind: 'open' | 'nonManifold', edges,
 * length, closedLoop, min, max }], openEdges, nonManifoldEdges, truncated,
 * examinedTriangles, totalTriangles, nonFiniteTriangles }. onStep(examined, denominator).
 */
export function findMeshDefects(records, diagonal, { maxTriangles = 450000, onStep } = {}) {
  const k = getKernel();
  return k.session((mem) => {
    const table = copyRecords(k, mem, records, false);
    const job = created(k.exports.kernel_defects_create(table, records.length, diagonal, maxTriangles));
    try {
      runSteps(k, k.exports.kernel_defects_step, job, DEFECT_STEP, onStep);
      k.exports.kernel_defects_finish(job);
      const d = k.f64.slice(k.scratch / 8, k.scratch / 8 + 11);
      const result = {
        openEdges: d[0],
        nonManifoldEdges: d[1],
        truncated: d[2] === 1,
        examinedTriangles: d[3],
        totalTriangles: d[4],
        nonFiniteTriangles: d[5],
        openPositions: k.copyOut(Float32Array, d[7], d[0] * 6),
        nmPositions: k.copyOut(Float32Array, d[8], d[1] * 6),
        openRegion: k.copyOut(Uint32Array, d[9], d[0]),
        nmRegion: k.copyOut(Uint32Array, d[10], d[1]),
        regions: [],
      };
      for (let i = 0; i < d[6]; i += 1) {
        k.exports.kernel_defects_region(job, i);
        const r = k.f64.slice(k.scratch / 8, k.scratch / 8 + 10);
        result.regions.push({
          kind: r[0] === 0 ? 'open' : 'nonManifold',
          edges: r[1],
          length: r[2],
          closedLoop: r[3] === 1,
          min: [r[4], r[5], r[6]],
          max: [r[7], r[8], r[9]],
        });
      }
      return result;
    } finally {
      k.exports.kernel_defects_destroy(job);
    }
  });
}

/**
 * Wall-thickness colours: { colorsPerRecord: [Float32Array, 3 per vertex], minThickness,
 * maxRefThickness, grid, treeTriangles }. onStep(done, total vertices).
 */
export function mapWallThickness(records, diagonal, { onStep } = {}) {
  const k = getKernel();
  return k.session((mem) => {
    const table = copyRecords(k, mem, records, true);
    const job = created(k.exports.kernel_thickness_create(table, records.length, diagonal));
    try {
      runSteps(k, k.exports.kernel_thickness_step, job, THICKNESS_STEP, onStep);
      k.exports.kernel_thickness_describe(job);
      const d = k.f64.slice(k.scratch / 8, k.scratch / 8 + 4);
      const colorsPerRecord = records.map((r, i) =>
        k.copyOut(Float32Array, k.exports.kernel_thickness_colors(job, i) >>> 0, Math.floor(r.positions.length / 3) * 3));
      return { colorsPerRecord, minThickness: d[0], maxRefThickness: d[1], grid: d[2], treeTriangles: d[3] };
    } finally {
      k.exports.kernel_thickness_destroy(job);
    }
  });
}

// The wall-thickness map spread over several kernels: the tree built once and handed over as
// its parts, the vertices' first vertex of equal key found apart, each share's rays cast
// against the tree, and one summary of all the shares' values. The result equals
// mapWallThickness's.

// { nodes, order, verts } of the tree at `tree` (kernel_bvh_parts), copied out, into shared
// memory when `shared` (for several workers to read one copy).
function treeParts(k, tree, shared) {
  k.exports.kernel_bvh_parts(tree);
  const [nodeCount, nodesAt, orderAt, vertsAt, triCount] = k.f64.slice(k.scratch / 8, k.scratch / 8 + 5);
  const out = (Type, at, length) => {
    if (!shared) return k.copyOut(Type, at >>> 0, length);
    const copy = new Type(new SharedArrayBuffer(length * Type.BYTES_PER_ELEMENT));
    copy.set(new Type(k.memory.buffer, at >>> 0, length));
    return copy;
  };
  return { nodes: out(Uint8Array, nodesAt, nodeCount * 32), order: out(Uint32Array, orderAt, triCount), verts: out(Float32Array, vertsAt, triCount * 9) };
}

/**
 * The records' tree as { nodes (Uint8Array, 32 bytes a node), order (Uint32Array), verts
 * (Float32Array) }, in shared memory when `shared`.
 */
export function thicknessTree(records, { shared = false } = {}) {
  const k = getKernel();
  return k.session((mem) => {
    const tree = created(k.exports.kernel_thickness_tree_create(copyRecords(k, mem, records, false), records.length));
    try {
      return treeParts(k, tree, shared);
    } finally {
      k.exports.kernel_bvh_destroy(tree);
    }
  });
}

/**
 * { cells: per vertex, the number of the first vertex whose thickness it takes (Uint32Array),
 * normals: per record, the plain vertex normals made for it (Float32Array), or null where it
 * has its own }.
 */
export function thicknessCells(records, diagonal) {
  const k = getKernel();
  return k.session((mem) => {
    const cells = created(k.exports.kernel_thickness_cells_create(copyRecords(k, mem, records, true), records.length, diagonal));
    try {
      const [count, at] = k.f64.slice(k.scratch / 8, k.scratch / 8 + 2);
      return {
        cells: k.copyOut(Uint32Array, at >>> 0, count),
        normals: records.map((r, i) => {
          const made = k.exports.kernel_thickness_cells_normals(cells, i) >>> 0;
          return made ? k.copyOut(Float32Array, made, vertexCount(r) * 3) : null;
        }),
      };
    } finally {
      k.exports.kernel_thickness_cells_destroy(cells);
    }
  });
}

/**
 * Casts the rays of the records' vertices range by range against the tree: nextRange() gives
 * the next [first, end) (vertices numbered over all records in order) or null; onRange(first,
 * values) receives its values (Float32Array: thickness, -1 for none, NaN where an earlier
 * vertex's is taken; a view valid during the call). cells: thicknessCells of the records, or
 * an empty array to find them here. Returns the reference thickness.
 */
export function measureThicknessShare(records, tree, diagonal, { cells = new Uint32Array(0), nextRange, onRange, onStep }) {
  const k = getKernel();
  return k.session((mem) => {
    const table = copyRecords(k, mem, records, true);
    const cellsAt = cells.length > 0 ? mem.copyIn(cells, Uint32Array) : 0;
    const job = created(k.exports.kernel_thickness_share_create(table, records.length, diagonal, adoptTreeParts(k, tree),
      cellsAt, cells.length));
    const reference = k.f64[k.scratch / 8];
    try {
      for (let range = nextRange(); range; range = nextRange()) {
        k.exports.kernel_thickness_share_range(job, range[0], range[1]);
        runSteps(k, k.exports.kernel_thickness_share_step, job, THICKNESS_STEP, onStep);
        const of = k.f64[k.scratch / 8 + 1];
        onRange(range[0], new Float32Array(k.memory.buffer, k.exports.kernel_thickness_share_values(job) >>> 0, of));
      }
      return reference;
    } finally {
      k.exports.kernel_thickness_share_destroy(job);
    }
  });
}

/**
 * mapWallThickness's result ({ colorsPerRecord, minThickness, maxRefThickness }) from the
 * shares' values joined in vertex order (Float32Array), the cells, each record's vertex count
 * and the reference thickness.
 */
export function summarizeThickness(values, cells, vertexCounts, reference) {
  const k = getKernel();
  return k.session((mem) => {
    const summary = created(k.exports.kernel_thickness_summary_create(mem.copyIn(values, Float32Array), values.length,
      cells.length > 0 ? mem.copyIn(cells, Uint32Array) : 0, cells.length, mem.copyIn(vertexCounts, Uint32Array),
      vertexCounts.length, reference));
    try {
      const minThickness = k.f64[k.scratch / 8];
      const colorsPerRecord = Array.from(vertexCounts, (n, i) =>
        k.copyOut(Float32Array, k.exports.kernel_thickness_summary_colors(summary, i) >>> 0, n * 3));
      return { colorsPerRecord, minThickness, maxRefThickness: reference };
    } finally {
      k.exports.kernel_thickness_summary_destroy(summary);
    }
  });
}

/**
 * Deviation of the records (model A) from the reference soup (model B, 9 per triangle,
 * world space), in millimetres. Returns { colorsPerRecord, minMm, meanMm, rmsMm, maxMm,
 * scaleMaxMm, isSigned, minSignedMm, maxSignedMm, withinTolerance, vertices,
 * nonFiniteVertices, histogram }. onStep(done, total vertices).
 */
export function mapDeviation(records, refTriVerts, unitToMm, { toleranceMm = 0, allowSign = true, onStep } = {}) {
  const k = getKernel();
  return k.session((mem) => {
    const table = copyRecords(k, mem, records, false);
    const soupLength = Math.floor(refTriVerts.length / 9) * 9;
    const soup = mem.copyIn(refTriVerts.length === soupLength ? refTriVerts : refTriVerts.slice(0, soupLength), Float32Array);
    const job = created(k.exports.kernel_deviation_create(table, records.length, soup, soupLength,
      unitToMm, allowSign ? 1 : 0, toleranceMm > 0 ? toleranceMm : 0));
    try {
      runSteps(k, k.exports.kernel_deviation_step, job, DEVIATION_STEP, onStep);
      k.exports.kernel_deviation_finish(job);
      return deviationResult(k, records.map(vertexCount), (i) => k.exports.kernel_deviation_colors(job, i));
    } finally {
      k.exports.kernel_deviation_destroy(job);
    }
  });
}

const vertexCount = (r) => Math.floor(r.positions.length / 3);

// The statistics kernel_deviation_finish (or _summary_create) wrote, with each record's colours.
function deviationResult(k, counts, colorsAt) {
  const d = k.f64.slice(k.scratch / 8, k.scratch / 8 + 11 + DEVIATION_HISTOGRAM_BINS);
  return {
    colorsPerRecord: Array.from(counts, (n, i) => k.copyOut(Float32Array, colorsAt(i) >>> 0, n * 3)),
    minMm: d[0], meanMm: d[1], rmsMm: d[2], maxMm: d[3], scaleMaxMm: d[4],
    isSigned: d[5] === 1, minSignedMm: d[6], maxSignedMm: d[7], withinTolerance: d[8],
    vertices: d[9], nonFiniteVertices: d[10],
    histogram: Array.from(d.subarray(11)),
  };
}

// The deviation spread over several kernels (one per worker): B's tree built once and handed
// over as its parts, B's closedness and A's vertex cells found apart, each share of A's vertices measured against
// the tree, and one summary of all the shares' distances. The result equals mapDeviation's.

function copySoup(mem, refTriVerts) {
  const length = Math.floor(refTriVerts.length / 9) * 9;
  return [mem.copyIn(refTriVerts.length === length ? refTriVerts : refTriVerts.subarray(0, length), Float32Array), length];
}

/**
 * B's tree as { nodes (Uint8Array, 32 bytes a node), order (Uint32Array), verts
 * (Float32Array) }, in shared memory when `shared`.
 */
export function deviationReferenceTree(refTriVerts, { shared = false } = {}) {
  const k = getKernel();
  return k.session((mem) => {
    const tree = created(k.exports.kernel_deviation_tree_create(...copySoup(mem, refTriVerts)));
    try {
      return treeParts(k, tree, shared);
    } finally {
      k.exports.kernel_bvh_destroy(tree);
    }
  });
}

/** { closed, orientation } of B. */
export function deviationReferenceSide(refTriVerts) {
  const k = getKernel();
  return k.session((mem) => {
    k.exports.kernel_deviation_reference_side(...copySoup(mem, refTriVerts));
    return { closed: k.f64[k.scratch / 8] === 1, orientation: k.f64[k.scratch / 8 + 1] };
  });
}

/** Per vertex of A, the number of the first vertex of its cell (Uint32Array; empty for small A). */
export function deviationVertexCells(records) {
  const k = getKernel();
  return k.session((mem) => {
    const cells = created(k.exports.kernel_deviation_cells_create(copyRecords(k, mem, records, false), records.length));
    try {
      const [count, at] = k.f64.slice(k.scratch / 8, k.scratch / 8 + 2);
      return k.copyOut(Uint32Array, at >>> 0, count);
    } finally {
      k.exports.kernel_deviation_cells_destroy(cells);
    }
  });
}

/**
 * Measures A's vertices range by range against B's tree: nextRange() gives the next
 * [first, end) (vertices numbered over all records in order) or null; onRange(first,
 * distances) receives its distances (Float64Array, mm signed by the nearest triangle's side,
 * NaN where skipped; a view valid during the call). cells: the records' deviationVertexCells,
 * or an empty array to find them here. onStep(done, of) within a range.
 */
export function measureDeviationShare(records, tree, unitToMm, { cells = new Uint32Array(0), nextRange, onRange, onStep }) {
  const k = getKernel();
  k.session((mem) => {
    const table = copyRecords(k, mem, records, false);
    const cellsAt = cells.length > 0 ? mem.copyIn(cells, Uint32Array) : 0;
    const job = created(k.exports.kernel_deviation_share_create(table, records.length, adoptTreeParts(k, tree), 0, 0,
      unitToMm, cellsAt, cells.length));
    try {
      for (let range = nextRange(); range; range = nextRange()) {
        k.exports.kernel_deviation_share_range(job, range[0], range[1]);
        runSteps(k, k.exports.kernel_deviation_share_step, job, DEVIATION_STEP, onStep);
        const of = k.f64[k.scratch / 8 + 1];
        onRange(range[0], new Float64Array(k.memory.buffer, k.exports.kernel_deviation_share_distances(job) >>> 0, of));
      }
    } finally {
      k.exports.kernel_deviation_share_destroy(job);
    }
  });
}

/**
 * mapDeviation's result from the shares' distances joined in vertex order (Float64Array),
 * the vertex count of each record and B's side.
 */
export function summarizeDeviation(distances, vertexCounts, { closed, orientation }, { toleranceMm = 0 } = {}) {
  const k = getKernel();
  return k.session((mem) => {
    const summary = created(k.exports.kernel_deviation_summary_create(mem.copyIn(distances, Float64Array),
      distances.length, mem.copyIn(vertexCounts, Uint32Array), vertexCounts.length, closed ? 1 : 0, orientation,
      toleranceMm > 0 ? toleranceMm : 0));
    try {
      return deviationResult(k, vertexCounts, (i) => k.exports.kernel_deviation_summary_colors(summary, i));
    } finally {
      k.exports.kernel_deviation_summary_destroy(summary);
    }
  });
}
