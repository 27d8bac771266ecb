// The heavy-geometry worker's operations for a deviation spread over several workers: B's tree
// as parts ("deviationTree"), B's closedness ("deviationSide"), A's vertex cells
// ("deviationCells"), a share of A's vertices ("deviationShare") and the summary of all
// shares ("deviationSummary").
import { loadKernel } from '../kernel/loader.js';
import {
  deviationReferenceSide, deviationReferenceTree, deviationVertexCells, measureDeviationShare, summarizeDeviation,
} from '../kernel/mesh-analysis.js';
import { shareRanges } from './share-ranges.js';

export const DEVIATION_TREE_LABEL = 'Индексация эталонной модели B (BVH)…';
export const DEVIATION_MEASURE_LABEL = 'Вычисление 3D-отклонений (мм)…';

// shared: the parts go to shared memory (nothing to transfer).
async function deviationTree({ refTriVerts, shared = false }, job) {
  await loadKernel();
  job.progress(0, DEVIATION_TREE_LABEL);
  const tree = deviationReferenceTree(refTriVerts, { shared });
  if (!shared) job.transfer(tree.nodes.buffer, tree.order.buffer, tree.verts.buffer);
  return tree;
}

async function deviationSide({ refTriVerts }) {
  await loadKernel();
  return deviationReferenceSide(refTriVerts);
}

async function deviationCells({ targetMeshes }, job) {
  await loadKernel();
  const cells = deviationVertexCells(targetMeshes);
  job.transfer(cells.buffer);
  return { cells };
}

// A share of A's vertices (see shareRanges), answered with { values: distances or null }.
async function deviationShare({ targetMeshes, tree, cells, unitToMm = 1, ...range }, job) {
  await loadKernel();
  const { values, ...loop } = shareRanges(range, job, DEVIATION_MEASURE_LABEL);
  measureDeviationShare(targetMeshes, tree, unitToMm, { cells, ...loop });
  return { values: values() };
}

async function deviationSummary({ distances, vertexCounts, side, toleranceMm = 0 }, job) {
  await loadKernel();
  const r = summarizeDeviation(distances, vertexCounts, side, { toleranceMm });
  job.transfer(...r.colorsPerRecord.map((c) => c.buffer));
  return r;
}

export const DEVIATION_SHARE_OPERATIONS = Object.freeze({
  deviationTree, deviationSide, deviationCells, deviationShare, deviationSummary,
});
