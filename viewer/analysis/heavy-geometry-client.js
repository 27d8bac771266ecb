// The interface side of the heavy-geometry worker: runDefects, runThickness, runDeviation
// (and runRepair, runSimplify) on the worker job client (a large deviation also on helper
// workers), cancelWorkerJobs for the busy overlay's cancel button, and dropping a result when
// the shown model changed meanwhile.
import { createWorkerJobClient } from '../base/worker-job-client.js';
import { runSpreadDeviation } from './deviation-spread.js';

export const HEAVY_WORKER_FAILED_TEXT = 'Ошибка фонового вычислительного потока';

// Silence allowed per job: the worker reports progress every 16384–32768 items, so even a
// slow machine answers well within this; a job that says nothing for longer is dead.
const SILENCE_LIMIT_MS = 120000;

const WORKER_UNAVAILABLE = 'HEAVY_WORKER_UNAVAILABLE';

// Below this many vertices of A one worker measures the deviation faster than several could
// start, copy the tree and join.
const SPREAD_DEVIATION_ABOVE = 200000;

// Every share's worker holds its own copy of B's tree and of A's positions (in its kernel, and
// in its job's fields unless memory is shared): fewer shares when their copies would pass
// this, none below two.
const SPREAD_MEMORY_BYTES = 1.5 * 2 ** 30;

const defaultShares = () =>
  Math.max(1, Math.min(8, (Number(globalThis.navigator?.hardwareConcurrency) || 1) - 1));

/** True for the failure of a job whose worker could not be started at all (no workers here). */
export const isWorkerUnavailable = (error) => error?.code === WORKER_UNAVAILABLE;

function createPageWorker() {
  try {
    return new Worker(new URL('../workers/heavy-geometry.js', import.meta.url), { type: 'module' });
  } catch (cause) {
    throw Object.assign(new Error(HEAVY_WORKER_FAILED_TEXT, { cause }), { code: WORKER_UNAVAILABLE });
  }
}

/**
 * createWorker: () => a Worker-like object. A deviation of at least `spreadAbove` vertices is
 * spread over `shares` workers (and one more for B's closedness) when shares > 1.
 */
export function createHeavyGeometryClient({
  createWorker = createPageWorker, limitMs = SILENCE_LIMIT_MS, shares = defaultShares(),
  spreadAbove = SPREAD_DEVIATION_ABOVE,
} = {}) {
  const makeJobs = () => createWorkerJobClient({
    createWorker,
    crashText: HEAVY_WORKER_FAILED_TEXT,
    hangText: (s) => `Фоновый вычислительный поток не отвечал ${s} с и был перезапущен.`,
  });
  const jobs = makeJobs();
  const helpers = []; // the other workers of a spread deviation, made on first use
  const runOn = (client) => (op, fields, transfer, onProgress) => client.run(op, fields, { transfer, limitMs, onProgress });
  const run = runOn(jobs);
  // Runners for `count` shares on the first workers and B's closedness on the one after them.
  const spreadRunners = (count) => {
    while (helpers.length < count) helpers.push(makeJobs());
    return [jobs, ...helpers.slice(0, count)].map(runOn);
  };
  const sharesFor = (records, refTriVerts) => {
    const positions = records.reduce((n, r) => n + r.positions.byteLength, 0);
    if (positions / 12 < spreadAbove) return 1;
    // The tree's nodes and order come to about 0.6 of its corners; each vertex adds its distance and cell.
    const perShare = 1.6 * 2 * refTriVerts.byteLength + 2 * 2 * positions;
    return Math.min(shares, Math.floor(SPREAD_MEMORY_BYTES / perShare));
  };

  return {
    /** serialized: { records, transfer } of serializeMeshesForWorker. */
    runDefects: ({ records, transfer }, diag, onProgress) =>
      run('defects', { meshes: records, diag }, transfer, onProgress),
    runThickness: ({ records, transfer }, diag, onProgress) =>
      run('thickness', { meshes: records, diag }, transfer, onProgress),
    runSimplify: ({ records, transfer }, keepRatio, onProgress) =>
      run('simplify', { meshes: records, keepRatio }, transfer, onProgress),
    runRepair: ({ records, transfer }, onProgress) => run('repair', { meshes: records }, transfer, onProgress),
    /** refTriVerts: Float32Array, 9 per triangle; options: { toleranceMm }. */
    runDeviation: ({ records, transfer }, refTriVerts, unitToMm, onProgress, { toleranceMm = 0 } = {}) => {
      const count = sharesFor(records, refTriVerts);
      return count > 1
        ? runSpreadDeviation(spreadRunners(count), records, refTriVerts, unitToMm, onProgress, { toleranceMm })
        : run('deviation', { targetMeshes: records, refTriVerts, unitToMm, toleranceMm },
          [...transfer, refTriVerts.buffer], onProgress);
    },
    cancelWorkerJobs: () => [jobs, ...helpers].map((c) => c.cancel()).includes(true),
    get pendingCount() { return [jobs, ...helpers].reduce((n, c) => n + c.pendingCount, 0); },
  };
}

let pageClient = null;

/** The page's one heavy-geometry client, created on first use. */
export function heavyGeometry() {
  pageClient ??= createHeavyGeometryClient();
  return pageClient;
}

/** Cancels every pending heavy-geometry job; false when none was pending. */
export function cancelWorkerJobs() {
  return pageClient ? pageClient.cancelWorkerJobs() : false;
}

/**
 * Runs `work()` for the model shown now; resolves { result } when the same root is still
 * shown afterwards, or { dropped: true } when it was replaced meanwhile.
 */
export async function forSameModel(getRoot, work) {
  const root = getRoot();
  const result = await work();
  return getRoot() === root ? { result } : { dropped: true };
}
