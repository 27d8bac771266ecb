// The deviation of A from B spread over several heavy-geometry workers: one builds B's tree
// while another judges B's closedness, every worker then measures its share of A's vertices
// against the tree handed over as its parts, and one turns the joined distances into the
// colours and statistics, the same as one worker measuring everything would give.
import { DEVIATION_MEASURE_LABEL, DEVIATION_TREE_LABEL } from './deviation-share-ops.js';

const vertexCount = (record) => Math.floor(record.positions.length / 3);

// Each worker gets its own copies, transferred: copying here is several times faster than the
// structured clone of a post, which would also hold up the interface once per worker. A share
// measures vertices only, so A's indices stay behind.
function shareFields(records, tree, own) {
  const copy = (array) => (own ? array : array.slice());
  const meshes = records.map((r) => ({ positions: r.positions.slice(), indices: null, normals: null, matrixWorld: r.matrixWorld }));
  const parts = { nodes: copy(tree.nodes), order: copy(tree.order), verts: copy(tree.verts) };
  return {
    fields: { targetMeshes: meshes, tree: parts },
    transfer: [...meshes.map((m) => m.positions.buffer), parts.nodes.buffer, parts.order.buffer, parts.verts.buffer],
  };
}

/**
 * refTriVerts is handed over (its buffer transferred), as to the one-worker operation.
 * jobs: K + 1 runners (op, fields, transfer, onProgress) => Promise, one per worker: shares
 * go to the first K, B's closedness to the last. Resolves like the "deviation" operation:
 * { colorsPerMesh, ...statistics }. The first failure of any part fails the whole.
 */
export async function runSpreadDeviation(jobs, records, refTriVerts, unitToMm, onProgress, { toleranceMm = 0 } = {}) {
  const shares = jobs.length - 1;
  const counts = records.map(vertexCount);
  const total = counts.reduce((a, b) => a + b, 0);
  onProgress?.(10, DEVIATION_TREE_LABEL);
  const soup = refTriVerts.slice();
  const treeDone = jobs[0]('deviationTree', { refTriVerts: soup }, [soup.buffer]);
  const sideDone = jobs[shares]('deviationSide', { refTriVerts }, [refTriVerts.buffer]);
  // A failure of the side check while the tree is built fails the job at once.
  const tree = await Promise.race([treeDone, sideDone.then(() => treeDone)]);
  const done = new Array(shares).fill(0);
  onProgress?.(25, DEVIATION_MEASURE_LABEL);
  const report = (i, pct) => {
    done[i] = pct;
    onProgress?.(25 + (65 * done.reduce((a, b) => a + b, 0)) / (100 * shares), DEVIATION_MEASURE_LABEL);
  };
  const cut = (i) => Math.round((total * i) / shares);
  const parts = await Promise.all([
    sideDone,
    ...Array.from({ length: shares }, (_, i) => {
      const { fields, transfer } = shareFields(records, tree, i === shares - 1);
      return jobs[i]('deviationShare', { ...fields, first: cut(i), end: cut(i + 1), unitToMm }, transfer,
        (pct) => report(i, pct));
    }),
  ]);
  const [side, ...measured] = parts;
  const distances = new Float64Array(total);
  measured.forEach((m, i) => distances.set(m.distances, cut(i)));
  const { colorsPerRecord, ...stats } = await jobs[0]('deviationSummary',
    { distances, vertexCounts: Uint32Array.from(counts), side, toleranceMm }, [distances.buffer]);
  return { colorsPerMesh: records.map((m, i) => ({ meshIndex: m.meshIndex, colors: colorsPerRecord[i] })), ...stats };
}
