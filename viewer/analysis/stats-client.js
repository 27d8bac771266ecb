// The interface side of the stats worker: requests told apart by id, and recovery from a
// crashed worker, which fails every pending request and is replaced on the next one.
import { collectAreaVolumeChunks } from './area-volume-chunks.js';
import { knownAreaVolume } from './known-area-volume.js';

export const STATS_WORKER_FAILED_TEXT = 'Ошибка фонового потока статистики';

const ZERO = Object.freeze({ surfaceArea: 0, volume: 0 });
const finiteOrZero = (value) => (Number.isFinite(Number(value)) ? Number(value) : 0);

function createPageWorker() {
  return new Worker(new URL('../workers/stats-worker.js', import.meta.url), { type: 'module' });
}

/** createWorker: () => a Worker-like object (postMessage, terminate, add/removeEventListener). */
export function createStatsClient({ createWorker = createPageWorker } = {}) {
  let worker = null;
  let nextId = 0;
  const pending = new Map();

  function onMessage(event) {
    const reply = event.data;
    const entry = typeof reply?.id === 'number' ? pending.get(reply.id) : undefined;
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.error !== undefined) entry.reject(new Error(String(reply.error) || STATS_WORKER_FAILED_TEXT));
    else entry.resolve({ surfaceArea: finiteOrZero(reply.surfaceArea), volume: finiteOrZero(reply.volume) });
  }

  function onError(event) {
    event?.preventDefault?.();
    const error = new Error(event?.message || STATS_WORKER_FAILED_TEXT);
    const failed = [...pending.values()];
    pending.clear();
    worker.removeEventListener('message', onMessage);
    worker.removeEventListener('error', onError);
    worker.terminate();
    worker = null;
    for (const entry of failed) entry.reject(error);
  }

  function ensureWorker() {
    if (!worker) {
      worker = createWorker();
      worker.addEventListener('message', onMessage);
      worker.addEventListener('error', onError);
    }
    return worker;
  }

  /** Sends chunks (their buffers in `transfer`); resolves { surfaceArea, volume }. */
  function requestChunks(chunks, transfer = []) {
    if (chunks.length === 0) return Promise.resolve({ ...ZERO });
    nextId += 1;
    const id = nextId;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        ensureWorker().postMessage({ id, chunks }, transfer);
      } catch (error) {
        pending.delete(id);
        reject(error);
      }
    });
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
    get pendingCount() { return pending.size; },
  };
}

let pageClient = null;

/** Area and volume of the visible meshes under `root`, from the page's stats worker. */
export function requestAreaVolume(root) {
  pageClient ??= createStatsClient();
  return pageClient.requestAreaVolume(root);
}
