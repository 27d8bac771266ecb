// The interface side of the stats worker: area and volume jobs on the worker job client, each
// with a watchdog scaled to its triangle count, so a crashed, hung or vanished worker fails its
// jobs and is replaced on the next one.
import { createWorkerJobClient } from '../base/worker-job-client.js';
import { collectAreaVolumeChunks } from './area-volume-chunks.js';
import { AREA_VOLUME_OP } from './stats-request.js';
import { knownAreaVolume } from './known-area-volume.js';

export const STATS_WORKER_FAILED_TEXT = 'Ошибка фонового потока статистики';

// The background sum takes well under a second per million triangles; these limits leave a
// wide margin for slow machines and the kernel's start while still ending a dead job.
export const STATS_LIMITS = Object.freeze({ floorMs: 30000, perMillionTrianglesMs: 20000 });

const ZERO = Object.freeze({ surfaceArea: 0, volume: 0 });
const finiteOrZero = (value) => (Number.isFinite(Number(value)) ? Number(value) : 0);

function trianglesOf(chunks) {
  let triangles = 0;
  for (const { positions, index } of chunks) {
    triangles += index ? Math.floor(index.length / 3) : Math.floor((positions?.length ?? 0) / 9);
  }
  return triangles;
}

/** How long the worker may stay silent on a job of `triangles` triangles. */
export const statsLimitMs = (triangles, limits = STATS_LIMITS) =>
  limits.floorMs + (triangles / 1e6) * limits.perMillionTrianglesMs;

function createPageWorker() {
  return new Worker(new URL('../workers/stats-worker.js', import.meta.url), { type: 'module' });
}

/** createWorker: () => a Worker-like object; limits: { floorMs, perMillionTrianglesMs }. */
export function createStatsClient({ createWorker = createPageWorker, limits = STATS_LIMITS } = {}) {
  const jobs = createWorkerJobClient({
    createWorker,
    crashText: STATS_WORKER_FAILED_TEXT,
    failedReplyText: STATS_WORKER_FAILED_TEXT,
    hangText: (s) => `Фоновый расчёт площади и объёма не отвечал ${s} с и был остановлен.`,
  });

  /** Sends chunks (their buffers in `transfer`); resolves { surfaceArea, volume }. */
  async function requestChunks(chunks, transfer = []) {
    if (chunks.length === 0) return { ...ZERO };
    const reply = await jobs.run(AREA_VOLUME_OP, { chunks }, { transfer, limitMs: statsLimitMs(trianglesOf(chunks), limits) });
    return { surfaceArea: finiteOrZero(reply?.surfaceArea), volume: finiteOrZero(reply?.volume) };
  }

  return {
    requestChunks,
    requestAreaVolume(root) {
      // Sums a reader already made need no copy of the positions nor a trip to the worker;
      // they still arrive on a later task, as a worker's answer would.
      const known = knownAreaVolume(root);
      if (known) return new Promise((resolve) => setTimeout(() => resolve(known), 0));
      const { chunks, transfer } = collectAreaVolumeChunks(root);
      return requestChunks(chunks, transfer);
    },
    get pendingCount() { return jobs.pendingCount; },
  };
}

let pageClient = null;

/** Area and volume of the visible meshes under `root`, from the page's stats worker. */
export function requestAreaVolume(root) {
  pageClient ??= createStatsClient();
  return pageClient.requestAreaVolume(root);
}
