// The heavy-geometry worker's operations for a deviation spread over several workers: B's tree
// as parts ("deviationTree"), B's closedness ("deviationSide"), A's vertex cells
// ("deviationCells"), a share of A's vertices ("deviationShare") and the summary of all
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

// A fixed range first .. end - 1, answered with its distances; or, given a queue in shared
// memory ({ next: Int32Array counter, out: Float64Array per vertex, chunk }), chunks taken
// from it until none is left, their distances written into `out`, so a worker slowed down
// by others on the machine just takes fewer of them.
async function deviationShare({ targetMeshes, tree, cells, first, end, queue, unitToMm = 1 }, job) {
  await loadKernel();
  let nextRange, onRange, distances = null;
  if (queue) {
    const total = queue.out.length;
    nextRange = () => {
      const at = Atomics.add(queue.next, 0, 1) * queue.chunk;
      job.progress((100 * Math.min(at, total)) / Math.max(1, total), DEVIATION_MEASURE_LABEL);
      return at < total ? [at, Math.min(total, at + queue.chunk)] : null;
    };
    onRange = (at, part) => queue.out.set(part, at);
  } else {
    let given = false;
    nextRange = () => (given ? null : (given = true, [first, end]));
    onRange = (at, part) => { distances = part.slice(); };
  }
  measureDeviationShare(targetMeshes, tree, unitToMm, {
    cells, nextRange, onRange,
    onStep: queue ? null : (done, of) => job.progress((100 * done) / Math.max(1, of), DEVIATION_MEASURE_LABEL),
  });
  if (distances) job.transfer(distances.buffer);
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
