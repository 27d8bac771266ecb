// The interface side of the heavy-geometry worker: runDefects, runThickness, runDeviation
// (and runRepair, runSimplify) on the one worker job client, cancelWorkerJobs for the busy
// overlay's cancel button, and dropping a result when the shown model changed meanwhile.
import { createWorkerJobClient } from '../base/worker-job-client.js';

export const HEAVY_WORKER_FAILED_TEXT = 'Ошибка фонового вычислительного потока';

// Silence allowed per job: the worker reports progress every 16384–32768 items, so even a
// slow machine answers well within this; a job that says nothing for longer is dead.
const SILENCE_LIMIT_MS = 120000;

const WORKER_UNAVAILABLE = 'HEAVY_WORKER_UNAVAILABLE';

/** True for the failure of a job whose worker could not be started at all (no workers here). */
export const isWorkerUnavailable = (error) => error?.code === WORKER_UNAVAILABLE;

function createPageWorker() {
  try {
    return new Worker(new URL('../workers/heavy-geometry.js', import.meta.url), { type: 'module' });
  } catch (cause) {
    throw Object.assign(new Error(HEAVY_WORKER_FAILED_TEXT, { cause }), { code: WORKER_UNAVAILABLE });
  }
}

/** createWorker: () => a Worker-like object. */
export function createHeavyGeometryClient({ createWorker = createPageWorker, limitMs = SILENCE_LIMIT_MS } = {}) {
  const jobs = createWorkerJobClient({
    createWorker,
    crashText: HEAVY_WORKER_FAILED_TEXT,
    hangText: (s) => `Фоновый вычислительный поток не отвечал ${s} с и был перезапущен.`,
  });
  const run = (op, fields, transfer, onProgress) => jobs.run(op, fields, { transfer, limitMs, onProgress });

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
    runDeviation: ({ records, transfer }, refTriVerts, unitToMm, onProgress, { toleranceMm = 0 } = {}) =>
      run('deviation', { targetMeshes: records, refTriVerts, unitToMm, toleranceMm },
        [...transfer, refTriVerts.buffer], onProgress),
    cancelWorkerJobs: () => jobs.cancel(),
    get pendingCount() { return jobs.pendingCount; },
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
