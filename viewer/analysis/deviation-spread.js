// The deviation of A from B spread over several heavy-geometry workers: while one builds B's
// tree, another judges B's closedness and a third finds which of A's vertices share a cell;
// every worker then measures its share of A's vertices against the tree handed over as its
// parts, and one turns the joined distances into the colours and statistics, the same as one
// worker measuring everything would give.
import { DEVIATION_MEASURE_LABEL, DEVIATION_TREE_LABEL } from './deviation-share-ops.js';
import { canShareMemory, runShares } from './share-spread.js';

const vertexCount = (record) => Math.floor(record.positions.length / 3);

// The workers measure vertices only, so A's indices and normals stay behind.
const vertexRecords = (records, copy) =>
  records.map((r) => ({ positions: copy(r.positions), indices: null, normals: null, matrixWorld: r.matrixWorld }));

/**
 * refTriVerts is handed over (its buffer transferred), as to the one-worker operation.
 * jobs: K + 1 runners (op, fields, transfer, onProgress) => Promise, one per worker (K > 1):
 * shares go to the first K, B's closedness to the last. Resolves like the "deviation"
 * operation: { colorsPerMesh, ...statistics }. The first failure of any part fails the whole.
 */
export async function runSpreadDeviation(jobs, records, refTriVerts, unitToMm, onProgress, { toleranceMm = 0 } = {}) {
  const shares = jobs.length - 1;
  const counts = records.map(vertexCount);
  const total = counts.reduce((a, b) => a + b, 0);
  onProgress?.(10, DEVIATION_TREE_LABEL);
  const soup = refTriVerts.slice();
  const treeDone = jobs[0]('deviationTree', { refTriVerts: soup, shared: canShareMemory() }, [soup.buffer]);
  const sideDone = jobs[shares]('deviationSide', { refTriVerts }, [refTriVerts.buffer]);
  const cellRecords = vertexRecords(records, (a) => a.slice());
  const cellsDone = jobs[1]('deviationCells', { targetMeshes: cellRecords }, cellRecords.map((m) => m.positions.buffer));
  // A failure of the closedness check while the rest is prepared fails the job at once.
  const sideFailure = sideDone.then(() => new Promise(() => {}));
  const [tree, { cells }] = await Promise.race([Promise.all([treeDone, cellsDone]), sideFailure]);
  onProgress?.(25, DEVIATION_MEASURE_LABEL);
  const [side, { values: distances, transferable }] = await Promise.all([
    sideDone,
    runShares(jobs.slice(0, shares), 'deviationShare', {
      recordsOf: (copy) => vertexRecords(records, copy), recordsField: 'targetMeshes', tree, cells, total,
      Values: Float64Array, extra: { unitToMm },
    }, (f) => onProgress?.(25 + 65 * f, DEVIATION_MEASURE_LABEL)),
  ]);
  const { colorsPerRecord, ...stats } = await jobs[0]('deviationSummary',
    { distances, vertexCounts: Uint32Array.from(counts), side, toleranceMm }, transferable ? [distances.buffer] : []);
  return { colorsPerMesh: records.map((m, i) => ({ meshIndex: m.meshIndex, colors: colorsPerRecord[i] })), ...stats };
}
