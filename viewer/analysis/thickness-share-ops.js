// The heavy-geometry worker's operations for a wall-thickness map spread over several
// workers: the tree as parts ("thicknessTree"), the vertices' cells ("thicknessCells"), a
// share of the vertices ("thicknessShare") and the summary of all shares ("thicknessSummary").
import { loadKernel } from '../kernel/loader.js';
import { measureThicknessShare, summarizeThickness, thicknessCells, thicknessTree } from '../kernel/mesh-analysis.js';
import { shareRanges } from './share-ranges.js';

export const THICKNESS_TREE_LABEL = 'Построение BVH-дерева…';
export const THICKNESS_TRACE_LABEL = 'Трассировка толщины стенок…';
export const THICKNESS_MEASURE_LABEL = 'Расчёт карты толщины…';

// shared: the parts go to shared memory (nothing to transfer).
async function thicknessTreeOp({ meshes, shared = false }, job) {
  await loadKernel();
  job.progress(0, THICKNESS_TREE_LABEL);
  const tree = thicknessTree(meshes, { shared });
  if (!shared) job.transfer(tree.nodes.buffer, tree.order.buffer, tree.verts.buffer);
  return tree;
}

async function thicknessCellsOp({ meshes, diag }, job) {
  await loadKernel();
  const r = thicknessCells(meshes, diag);
  job.transfer(r.cells.buffer, ...r.normals.filter(Boolean).map((n) => n.buffer));
  return r;
}

// A share of the vertices (see shareRanges), answered with { values or null, reference }.
async function thicknessShare({ meshes, tree, cells, diag, ...range }, job) {
  await loadKernel();
  const { values, ...loop } = shareRanges(range, job, THICKNESS_MEASURE_LABEL);
  const reference = measureThicknessShare(meshes, tree, diag, { cells, ...loop });
  return { values: values(), reference };
}

async function thicknessSummary({ values, cells, vertexCounts, reference }, job) {
  await loadKernel();
  const r = summarizeThickness(values, cells, vertexCounts, reference);
  job.transfer(...r.colorsPerRecord.map((c) => c.buffer));
  return r;
}

export const THICKNESS_SHARE_OPERATIONS = Object.freeze({
  thicknessTree: thicknessTreeOp, thicknessCells: thicknessCellsOp, thicknessShare, thicknessSummary,
});
