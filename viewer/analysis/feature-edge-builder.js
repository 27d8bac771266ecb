// The feature-edge builder the application gives the Viewer: a large mesh's overlay segments
// come from the kernel on a worker, which ends once no mesh waits (its heap goes with it).
import { createWorkerJobClient } from '../base/worker-job-client.js';
import { FEATURE_EDGES_OP } from './feature-edge-request.js';

const FEATURE_EDGES_FAILED_TEXT = 'Ошибка фонового построения контурных рёбер';

// The extraction takes under a second per million triangles; a wide margin for slow machines.
export const FEATURE_EDGE_LIMITS = Object.freeze({ floorMs: 30000, perMillionTrianglesMs: 20000 });

function createPageWorker() {
  return new Worker(new URL('../workers/feature-edge-worker.js', import.meta.url), { type: 'module' });
}

/** createWorker: () => a Worker-like object; limits: { floorMs, perMillionTrianglesMs }. */
export function createFeatureEdgeBuilder({ createWorker = createPageWorker, limits = FEATURE_EDGE_LIMITS } = {}) {
  const jobs = createWorkerJobClient({
    createWorker,
    crashText: FEATURE_EDGES_FAILED_TEXT,
    failedReplyText: FEATURE_EDGES_FAILED_TEXT,
    hangText: (s) => `Построение контурных рёбер не отвечало ${s} с и было остановлено.`,
    endWhenIdle: true,
  });
  return {
    /** The extraction's input (copied to the worker; the geometry keeps its arrays); resolves the segments. */
    extract(input) {
      const triangles = (input.indices ? input.indices.length : input.vertexCount) / 3;
      return jobs.run(FEATURE_EDGES_OP, input, { limitMs: limits.floorMs + (triangles / 1e6) * limits.perMillionTrianglesMs });
    },
  };
}
