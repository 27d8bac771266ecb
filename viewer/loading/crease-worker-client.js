// The crease rebuild of one large mesh on a worker of its own, made for the request and ended
// with it. The input arrays are copied to the worker; the geometry keeps its own until the
// output replaces them.

/** input: the rebuild's { positions, indices, uvs, colors }; resolves its output. */
export function rebuildOffThread(input, creaseAngleDeg) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('../workers/crease-worker.js', import.meta.url), { type: 'module' });
    const finish = (settle, value) => {
      worker.terminate();
      settle(value);
    };
    worker.addEventListener('message', ({ data }) => {
      if (data?.out) finish(resolve, data.out);
      else finish(reject, new Error(data?.error || 'crease worker failed'));
    });
    worker.addEventListener('error', (event) => {
      event.preventDefault?.();
      finish(reject, new Error(event.message || 'crease worker failed'));
    });
    worker.postMessage({ ...input, creaseAngleDeg });
  });
}
