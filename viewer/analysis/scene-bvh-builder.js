// The scene-hierarchy builder the application gives the Viewer: each build runs on the job
// client's worker, which ends with the build (its kernel heap, grown to the model, goes with
// it); a build that a newer one overtakes is cancelled, so it costs nothing more.
import { createWorkerJobClient } from '../base/worker-job-client.js';
import { SCENE_BVH_OP } from './scene-bvh-request.js';

export const BVH_WORKER_FAILED_TEXT = 'Не удалось построить BVH-дерево сцены в фоновом потоке.';

// A build takes about a second per million triangles in the worker; the limit leaves a wide
// margin for slow machines and the kernel's start while still ending a dead build.
export const SCENE_BVH_LIMITS = Object.freeze({ floorMs: 30000, perMillionTrianglesMs: 30000 });

function createPageWorker() {
  return new Worker(new URL('../workers/scene-bvh-worker.js', import.meta.url), { type: 'module' });
}

/** createWorker: () => a Worker-like object; limits: { floorMs, perMillionTrianglesMs }. */
export function createSceneBvhBuilder({ createWorker = createPageWorker, limits = SCENE_BVH_LIMITS } = {}) {
  const jobs = createWorkerJobClient({
    createWorker,
    crashText: BVH_WORKER_FAILED_TEXT,
    failedReplyText: BVH_WORKER_FAILED_TEXT,
    hangText: (s) => `Построение BVH-дерева сцены не отвечало ${s} с и было остановлено.`,
    endWhenIdle: true,
  });
  return {
    /** Transfers the soup; resolves { nodes, order, verts } for TriangleBvh.fromParts. */
    build(soup) {
      jobs.cancel();
      const triangles = soup.length / 9;
      return jobs.run(SCENE_BVH_OP, { soup }, {
        transfer: [soup.buffer],
        limitMs: limits.floorMs + (triangles / 1e6) * limits.perMillionTrianglesMs,
      });
    },
  };
}
