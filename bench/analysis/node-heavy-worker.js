// The heavy-geometry worker for Node benchmarks: the page worker's operations, with the kernel
// loaded from the build, answering over worker_threads, and the Worker-like wrapper the job
// client takes (createNodeHeavyWorker) on the interface side.
import { Worker, isMainThread, parentPort } from 'node:worker_threads';

if (!isMainThread) {
  const [{ loadKernelInNode }, { serveJobs }, { HEAVY_GEOMETRY_OPERATIONS }] = await Promise.all([
    import('../../viewer/kernel/node-wasm.js'),
    import('../../viewer/base/worker-job-answers.js'),
    import('../../viewer/analysis/heavy-geometry-ops.js'),
  ]);
  await loadKernelInNode();
  serveJobs(HEAVY_GEOMETRY_OPERATIONS, parentPort);
}

/** A worker_threads worker with the page Worker's events (message, error) for the job client. */
export function createNodeHeavyWorker() {
  const worker = new Worker(new URL(import.meta.url));
  worker.unref(); // idle workers do not keep a benchmark's process alive
  const events = new EventTarget();
  worker.on('message', (data) => events.dispatchEvent(Object.assign(new Event('message'), { data })));
  worker.on('error', (error) => events.dispatchEvent(Object.assign(new Event('error'), { message: error.message })));
  return {
    postMessage: (message, transfer) => worker.postMessage(message, transfer),
    terminate: () => worker.terminate(),
    addEventListener: (...args) => events.addEventListener(...args),
    removeEventListener: (...args) => events.removeEventListener(...args),
  };
}
