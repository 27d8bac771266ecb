// The wall-thickness map spread over several heavy-geometry workers: while one builds the
// tree, another finds for every vertex the first vertex whose thickness it takes; every
// worker then casts the rays of its share of the vertices against the tree handed over as its
// parts, and one gives the shared values to the other vertices and colours them, the same as
// one worker casting everything would give.
import { THICKNESS_MEASURE_LABEL, THICKNESS_TRACE_LABEL, THICKNESS_TREE_LABEL } from './thickness-share-ops.js';
import { canShareMemory, runShares } from './share-spread.js';

const vertexCount = (record) => Math.floor(record.positions.length / 3);

// What each part needs of a record: the tree its triangles; the cells and the shares its
// positions and normals (the shares get those the cells made where the record has none), or
// the index to make the normals from.
const triangleRecord = (r, copy) => ({ positions: copy(r.positions), indices: r.indices && copy(r.indices), normals: null, matrixWorld: r.matrixWorld });
const vertexRecord = (r, normals, copy) => ({
  positions: copy(r.positions), normals: normals && copy(normals),
  indices: normals || !r.indices ? null : copy(r.indices), matrixWorld: r.matrixWorld,
});
const buffersOf = (records) => records.flatMap((r) => [r.positions, r.normals, r.indices]).filter(Boolean).map((a) => a.buffer);

/**
 * jobs: K runners (op, fields, transfer, onProgress) => Promise, one per worker (K > 1).
 * Resolves like the "thickness" operation: { colorsPerMesh, minThickness, maxRefThickness }.
 * The first failure of any part fails the whole.
 */
export async function runSpreadThickness(jobs, records, diag, onProgress) {
  const counts = records.map(vertexCount);
  const total = counts.reduce((a, b) => a + b, 0);
  const copy = (a) => a.slice();
  onProgress?.(8, THICKNESS_TREE_LABEL);
  const treeRecords = records.map((r) => triangleRecord(r, copy));
  const cellRecords = records.map((r) => vertexRecord(r, r.normals, copy));
  const [tree, { cells, normals }] = await Promise.all([
    jobs[0]('thicknessTree', { meshes: treeRecords, shared: canShareMemory() }, buffersOf(treeRecords)),
    jobs[1]('thicknessCells', { meshes: cellRecords, diag }, buffersOf(cellRecords)),
  ]);
  onProgress?.(28, THICKNESS_TRACE_LABEL);
  const summaryCells = cells.slice();
  const { values, answers, transferable } = await runShares(jobs, 'thicknessShare', {
    recordsOf: (c) => records.map((r, i) => vertexRecord(r, normals[i] ?? r.normals, c)), recordsField: 'meshes', tree, cells, total,
    Values: Float32Array, extra: { diag },
  }, (f) => onProgress?.(30 + 66 * f, THICKNESS_MEASURE_LABEL));
  const vertexCounts = Uint32Array.from(counts);
  const r = await jobs[0]('thicknessSummary', { values, cells: summaryCells, vertexCounts, reference: answers[0].reference },
    [summaryCells.buffer, vertexCounts.buffer, ...(transferable ? [values.buffer] : [])]);
  return {
    colorsPerMesh: records.map((m, i) => ({ meshIndex: m.meshIndex, colors: r.colorsPerRecord[i] })),
    minThickness: r.minThickness,
    maxRefThickness: r.maxRefThickness,
  };
}
