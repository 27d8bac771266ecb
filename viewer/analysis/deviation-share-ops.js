// The heavy-geometry worker's operations for a deviation spread over several workers: B's tree
// as parts ("deviationTree"), B's closedness ("deviationSide"), A's vertex cells
// ("deviationCells"), one share of A's vertices ("deviationShare") and the summary of all
// shares ("deviationSummary").
import { loadKernel } from '../kernel/loader.js';
import {
  deviationReferenceSide, deviationReferenceTree, deviationVertexCells, measureDeviationShare, summarizeDeviation,
} from '../kernel/mesh-analysis.js';

export const DEVIATION_TREE_LABEL = 'Индексация эталонной модели B (BVH)…';
export const DEVIATION_MEASURE_LABEL = 'Вычисление 3D-отклонений (мм)…';

async function deviationTree({ refTriVerts }, job) {
  await loadKernel();
  job.progress(0, DEVIATION_TREE_LABEL);
  const tree = deviationReferenceTree(refTriVerts);
  job.transfer(tree.nodes.buffer, tree.order.buffer, tree.verts.buffer);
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

async function deviationShare({ targetMeshes, tree, cells, first, end, unitToMm = 1 }, job) {
  await loadKernel();
  const distances = measureDeviationShare(targetMeshes, tree, first, end, unitToMm, {
    cells,
    onStep: (done, of) => job.progress((100 * done) / Math.max(1, of), DEVIATION_MEASURE_LABEL),
  });
  job.transfer(distances.buffer);
  return { distances };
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
