// The deviation of A from B spread over several heavy-geometry workers: while one builds B's
// tree, another judges B's closedness and a third finds which of A's vertices share a cell;
// every worker then measures its share of A's vertices against the tree handed over as its
// parts, and one turns the joined distances into the colours and statistics, the same as one
// worker measuring everything would give.
import { DEVIATION_MEASURE_LABEL, DEVIATION_TREE_LABEL } from './deviation-share-ops.js';

const vertexCount = (record) => Math.floor(record.positions.length / 3);

// Where memory can be shared (cross-origin isolated pages, Node) every worker reads one
// shared copy; elsewhere each gets its own copies, transferred: copying here is several times
// faster than the structured clone of a post, which would also hold up the interface once per
// worker. The workers measure vertices only, so A's indices stay behind.
const canShareMemory = () => typeof SharedArrayBuffer === 'function' && globalThis.crossOriginIsolated !== false;

function sharedCopy(array) {
  const copy = new array.constructor(new SharedArrayBuffer(array.byteLength));
  copy.set(array);
  return copy;
}

const vertexRecords = (records, copy) =>
  records.map((r) => ({ positions: copy(r.positions), indices: null, normals: null, matrixWorld: r.matrixWorld }));

const buffersOf = (fields) => [...fields.targetMeshes.map((m) => m.positions.buffer),
  fields.tree.nodes.buffer, fields.tree.order.buffer, fields.tree.verts.buffer, fields.cells.buffer];

// Where memory is shared the shares take chunks of about a sixth of a share each from one
// queue, so the slowest worker holds up the end less.
const MIN_CHUNK = 16384;

// The fields and transfer list of each share's job.
function shareInputs(records, tree, cells, shares, total) {
  // copyA for A's positions (the caller's), copy for the tree and cells (this job's own).
  const of = (copyA, copy) => ({
    targetMeshes: vertexRecords(records, copyA),
    tree: { nodes: copy(tree.nodes), order: copy(tree.order), verts: copy(tree.verts) },
    cells: copy(cells),
  });
  if (canShareMemory()) {
    const queue = {
      next: new Int32Array(new SharedArrayBuffer(4)),
      out: new Float64Array(new SharedArrayBuffer(8 * total)),
      chunk: Math.max(MIN_CHUNK, Math.ceil(total / (6 * shares))),
    };
    const fields = { ...of(sharedCopy, sharedCopy), queue };
    return { queue, jobs: Array.from({ length: shares }, () => ({ fields, transfer: [] })) };
  }
  const cut = (i) => Math.round((total * i) / shares);
  return {
    queue: null,
    jobs: Array.from({ length: shares }, (_, i) => {
      const slice = (a) => a.slice();
      const fields = { ...of(slice, i === shares - 1 ? (a) => a : slice), first: cut(i), end: cut(i + 1) };
      return { fields, transfer: buffersOf(fields).filter((b, k, all) => all.indexOf(b) === k) };
    }),
  };
}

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
  const treeDone = jobs[0]('deviationTree', { refTriVerts: soup }, [soup.buffer]);
  const sideDone = jobs[shares]('deviationSide', { refTriVerts }, [refTriVerts.buffer]);
  const cellRecords = vertexRecords(records, (a) => a.slice());
  const cellsDone = jobs[1]('deviationCells', { targetMeshes: cellRecords }, cellRecords.map((m) => m.positions.buffer));
  // A failure of the closedness check while the rest is prepared fails the job at once.
  const sideFailure = sideDone.then(() => new Promise(() => {}));
  const [tree, { cells }] = await Promise.race([Promise.all([treeDone, cellsDone]), sideFailure]);
  const done = new Array(shares).fill(0);
  onProgress?.(25, DEVIATION_MEASURE_LABEL);
  const report = (i, pct) => {
    done[i] = pct;
    onProgress?.(25 + (65 * done.reduce((a, b) => a + b, 0)) / (100 * shares), DEVIATION_MEASURE_LABEL);
  };
  const inputs = shareInputs(records, tree, cells, shares, total);
  const [side, ...measured] = await Promise.all([
    sideDone,
    ...inputs.jobs.map(({ fields, transfer }, i) =>
      jobs[i]('deviationShare', { ...fields, unitToMm }, transfer, (pct) => report(i, pct))),
  ]);
  let distances = inputs.queue?.out;
  if (!distances) {
    distances = new Float64Array(total);
    measured.forEach((m, i) => distances.set(m.distances, inputs.jobs[i].fields.first));
  }
  const { colorsPerRecord, ...stats } = await jobs[0]('deviationSummary',
    { distances, vertexCounts: Uint32Array.from(counts), side, toleranceMm }, inputs.queue ? [] : [distances.buffer]);
  return { colorsPerMesh: records.map((m, i) => ({ meshIndex: m.meshIndex, colors: colorsPerRecord[i] })), ...stats };
}
