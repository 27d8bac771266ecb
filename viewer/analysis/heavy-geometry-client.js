// The interface side of the heavy-geometry worker: runDefects, runThickness, runDeviation
// (and runRepair, runSimplify) on the worker job client (a large thickness map or deviation
// also on helper workers), cancelWorkerJobs for the busy overlay's cancel button, and dropping a result when
// the shown model changed meanwhile.
import { createWorkerJobClient } from '../base/worker-job-client.js';
import { runSpreadDeviation } from './deviation-spread.js';
import { canShareMemory } from './share-spread.js';
import { runSpreadThickness } from './thickness-spread.js';

export const HEAVY_WORKER_FAILED_TEXT = 'Ошибка фонового вычислительного потока';

// Silence allowed per job: the worker reports progress every 16384–32768 items, so even a
// slow machine answers well within this; a job that says nothing for longer is dead.
const SILENCE_LIMIT_MS = 120000;

const WORKER_UNAVAILABLE = 'HEAVY_WORKER_UNAVAILABLE';

// Below this many vertices one worker measures the deviation or the thickness faster than
// several could start, copy the tree and join.
const SPREAD_ABOVE = 200000;

// Every share's worker holds its own copy of the tree and of the records' arrays (in its
// kernel, and in its job's fields unless memory is shared): fewer shares when their copies
// would pass this, none below two.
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
 * spread over `shares` workers and one more for B's closedness when shares > 1; a thickness
 * map of as many over as many of them as an earlier spread left started.
 */
export function createHeavyGeometryClient({
  createWorker = createPageWorker, limitMs = SILENCE_LIMIT_MS, shares = defaultShares(),
  spreadAbove = SPREAD_ABOVE,
} = {}) {
  const makeJobs = () => createWorkerJobClient({
    createWorker,
    crashText: HEAVY_WORKER_FAILED_TEXT,
    hangText: (s) => `Фоновый вычислительный поток не отвечал ${s} с и был перезапущен.`,
  });
  const jobs = makeJobs();
  const helpers = []; // the other workers of a spread job, made on first use
  const runOn = (client) => (op, fields, transfer, onProgress) => client.run(op, fields, { transfer, limitMs, onProgress });
  const run = runOn(jobs);
  // Runners on the first `count` workers.
  const spreadRunners = (count) => {
    while (helpers.length + 1 < count) helpers.push(makeJobs());
    return [jobs, ...helpers.slice(0, count - 1)].map(runOn);
  };
  // Helpers whose workers are started with their kernels loaded: those of a spread that ended
  // well, until a cancel or a failure may have replaced them.
  let warmHelpers = 0;
  const spread = (count, work) => work(spreadRunners(count)).then((result) => {
    warmHelpers = Math.max(warmHelpers, count - 1);
    return result;
  }, (error) => {
    warmHelpers = 0;
    throw error;
  });
  // soupBytes: the tree's corners; recordBytes: the arrays of the records every share gets.
  const sharesFor = (records, soupBytes, recordBytes) => {
    const vertices = records.reduce((n, r) => n + r.positions.length / 3, 0);
    if (vertices < spreadAbove) return 1;
    // The tree's nodes and order come to about 0.6 of its corners; each vertex adds its value
    // and cell. Unshared, the job's fields are a second copy.
    const perShare = (canShareMemory() ? 1 : 2) * (1.6 * soupBytes + recordBytes) + 8 * vertices;
    return Math.min(shares, Math.floor(SPREAD_MEMORY_BYTES / perShare));
  };
  const positionBytes = (records) => records.reduce((n, r) => n + r.positions.byteLength, 0);

  return {
    /** serialized: { records, transfer } of serializeMeshesForWorker. */
    runDefects: ({ records, transfer }, diag, onProgress) =>
      run('defects', { meshes: records, diag }, transfer, onProgress),
    runThickness: ({ records, transfer }, diag, onProgress) => {
      const triangles = records.reduce((n, r) => n + (r.indices ? r.indices.length : r.positions.length / 3) / 3, 0);
      // Every share gets positions and normals, as many bytes again. Only warm helpers take
      // part: starting workers costs more than the shares save (the tree is most of the work).
      const count = Math.min(sharesFor(records, 36 * triangles, 2 * positionBytes(records)), warmHelpers + 1);
      return count > 1
        ? spread(count, (runners) => runSpreadThickness(runners, records, diag, onProgress))
        : run('thickness', { meshes: records, diag }, transfer, onProgress);
    },
    runSimplify: ({ records, transfer }, keepRatio, onProgress) =>
      run('simplify', { meshes: records, keepRatio }, transfer, onProgress),
    runRepair: ({ records, transfer }, onProgress) => run('repair', { meshes: records }, transfer, onProgress),
    /** refTriVerts: Float32Array, 9 per triangle; options: { toleranceMm }. */
    runDeviation: ({ records, transfer }, refTriVerts, unitToMm, onProgress, { toleranceMm = 0 } = {}) => {
      const count = sharesFor(records, refTriVerts.byteLength, positionBytes(records));
      return count > 1
        ? spread(count + 1, (runners) => runSpreadDeviation(runners, records, refTriVerts, unitToMm, onProgress, { toleranceMm }))
        : run('deviation', { targetMeshes: records, refTriVerts, unitToMm, toleranceMm },
          [...transfer, refTriVerts.buffer], onProgress);
    },
    cancelWorkerJobs: () => {
      const cancelled = [jobs, ...helpers].map((c) => c.cancel()).includes(true);
      if (cancelled) warmHelpers = 0;
      return cancelled;
    },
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
