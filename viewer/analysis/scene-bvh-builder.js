// The scene-hierarchy builder the application gives the Viewer: each build runs in a worker of
// its own, which ends with the build, so a build that a newer model overtook costs nothing more.
export const BVH_WORKER_FAILED_TEXT = 'Не удалось построить BVH-дерево сцены в фоновом потоке.';

function createPageWorker() {
  return new Worker(new URL('../workers/scene-bvh-worker.js', import.meta.url), { type: 'module' });
}

/** createWorker: () => a Worker-like object. */
export function createSceneBvhBuilder({ createWorker = createPageWorker } = {}) {
  return {
    /** Transfers the soup; resolves { nodes, order, verts } for TriangleBvh.fromParts. */
    build(soup) {
      return new Promise((resolve, reject) => {
        const worker = createWorker();
        const finish = () => worker.terminate();
        worker.addEventListener('message', (event) => {
          finish();
          if (event.data?.parts) resolve(event.data.parts);
          else reject(new Error(event.data?.error || BVH_WORKER_FAILED_TEXT));
        });
        worker.addEventListener('error', (event) => {
          event?.preventDefault?.();
          finish();
          reject(new Error(event?.message || BVH_WORKER_FAILED_TEXT));
        });
        worker.postMessage({ soup }, [soup.buffer]);
      });
    },
  };
}
