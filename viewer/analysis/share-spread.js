// One per-vertex measurement spread over several heavy-geometry workers: every share gets the
// tree built once (as its flat parts), the vertices' cells and the records, measures its
// vertices, and the values come back joined in vertex order. Used by the deviation and the
// wall-thickness map.

// Where memory can be shared (cross-origin isolated pages, Node) every worker reads one
// shared copy; elsewhere each gets its own copies, transferred: copying here is several times
// faster than the structured clone of a post, which would also hold up the interface once per
// worker.
export const canShareMemory = () => typeof SharedArrayBuffer === 'function' && globalThis.crossOriginIsolated !== false;

// Arrays already in shared memory (a tree built into it) are shared as they are.
function sharedCopy(array) {
  if (array.buffer instanceof SharedArrayBuffer) return array;
  const copy = new array.constructor(new SharedArrayBuffer(array.byteLength));
  copy.set(array);
  return copy;
}

const uniqueBuffers = (arrays) => arrays.filter(Boolean).map((a) => a.buffer).filter((b, k, all) => all.indexOf(b) === k);

// Where memory is shared the shares take chunks of about a sixth of a share each from one
// queue, so the slowest worker holds up the end less.
const MIN_CHUNK = 16384;

/**
 * The fields and transfer list of each share's job and the queue (null for fixed ranges).
 * recordsOf(copy): the share's records with their arrays (never null) copied by `copy`; the
 * caller's records stay intact, the tree and cells go to the last share where nothing is
 * shared. Values: the typed array of one value per vertex.
 */
function shareInputs(recordsOf, tree, cells, shares, total, Values) {
  // copyA for the records (the caller's), copy for the tree and cells (this run's own).
  const of = (copyA, copy) => ({
    records: recordsOf(copyA),
    tree: { nodes: copy(tree.nodes), order: copy(tree.order), verts: copy(tree.verts) },
    cells: copy(cells),
  });
  if (canShareMemory()) {
    const queue = {
      next: new Int32Array(new SharedArrayBuffer(4)),
      out: new Values(new SharedArrayBuffer(Values.BYTES_PER_ELEMENT * total)),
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
      const arrays = [...fields.records.flatMap((r) => [r.positions, r.normals, r.indices]),
        fields.tree.nodes, fields.tree.order, fields.tree.verts, fields.cells];
      return { fields, transfer: uniqueBuffers(arrays) };
    }),
  };
}

/**
 * Runs `op` on the first K runners ((op, fields, transfer, onProgress) => Promise), one share
 * each, with `recordsField` naming the records and `extra` added to every share's fields.
 * onProgress(fraction 0..1 of all shares). Resolves { values (Values, one per vertex, in
 * order), answers (each share's answer), transferable (values may be transferred on) }.
 */
export async function runShares(runners, op, { recordsOf, recordsField, tree, cells, total, Values, extra = {} }, onProgress) {
  const shares = runners.length;
  const inputs = shareInputs(recordsOf, tree, cells, shares, total, Values);
  const done = new Array(shares).fill(0);
  const report = (i, pct) => {
    done[i] = pct;
    onProgress?.(done.reduce((a, b) => a + b, 0) / (100 * shares));
  };
  const answers = await Promise.all(inputs.jobs.map(({ fields: { records, ...rest }, transfer }, i) =>
    runners[i](op, { ...rest, [recordsField]: records, ...extra }, transfer, (pct) => report(i, pct))));
  if (inputs.queue) return { values: inputs.queue.out, answers, transferable: false };
  const values = new Values(total);
  answers.forEach((a, i) => values.set(a.values, inputs.jobs[i].fields.first));
  return { values, answers, transferable: true };
}
