// The crease rebuild of one large mesh on a worker of its own (several meshes rebuild side by
// side), made for the request and ended with it, with the job client's watchdog. The input
// arrays are copied to the worker; the geometry keeps its own until the output replaces them.
import { createWorkerJobClient } from '../base/worker-job-client.js';
import { CREASE_OP } from './crease-request.js';

const CREASE_FAILED_TEXT = 'Ошибка фонового расчёта нормалей';

// The rebuild takes well under a second per million triangles in a worker; a wide margin.
const limitMs = (triangles) => 30000 + (triangles / 1e6) * 20000;

function createPageWorker() {
  return new Worker(new URL('../workers/crease-worker.js', import.meta.url), { type: 'module' });
}

/** input: the rebuild's { positions, indices, uvs, colors }; resolves its output. */
export function rebuildOffThread(input, creaseAngleDeg, { createWorker = createPageWorker } = {}) {
  const jobs = createWorkerJobClient({
    createWorker,
    crashText: CREASE_FAILED_TEXT,
    failedReplyText: CREASE_FAILED_TEXT,
    hangText: (s) => `Расчёт нормалей не отвечал ${s} с и был остановлен.`,
    endWhenIdle: true,
  });
  return jobs.run(CREASE_OP, { ...input, creaseAngleDeg }, { limitMs: limitMs(input.indices.length / 3) });
}
