// Loading's single entry to crease-angle normals: the kernel's rebuild once the kernel is
// loaded. Without the kernel (its module failed to load) models still open, with the plain
// smooth vertex normals the rebuild itself falls back to. Inside a load of the pipeline, a
// large mesh's rebuild is put off and then done on a worker (finishCreaseNormals), so the
// interface thread is not held for seconds; its result is the same.
import {
  applyCreaseNormals as rebuildCreaseNormals, applyCreaseOutput, creaseInputOf, DEFAULT_CREASE_ANGLE_DEG,
} from '../kernel/crease-normals.js';
import { isKernelLoaded, loadKernel } from '../kernel/loader.js';
import { rebuildOffThread } from './crease-worker-client.js';

export const CREASE_ANGLE_DEG = DEFAULT_CREASE_ANGLE_DEG;

// From this many triangles a rebuild takes a noticeable part of a second on the interface thread.
export const OFF_THREAD_TRIANGLES = 100000;

let deferring = 0;
const putOff = new WeakMap(); // geometry → { input, angle }

/** Loads the kernel (once; a failed load is tried again on the next call). */
export async function prepareCreaseNormals() {
  try {
    await loadKernel();
  } catch { /* plain normals until the kernel loads */ }
}

const triangles = (geometry) =>
  Math.floor((geometry.index ? geometry.index.count : geometry.getAttribute('position')?.count ?? 0) / 3);

export function applyCreaseNormals(geometry, angle = CREASE_ANGLE_DEG) {
  if (!isKernelLoaded()) {
    geometry.computeVertexNormals();
    return false;
  }
  if (deferring > 0 && typeof Worker !== 'undefined' && triangles(geometry) >= OFF_THREAD_TRIANGLES) {
    const input = creaseInputOf(geometry);
    if (input) {
      putOff.set(geometry, { input, angle });
      return true;
    }
  }
  return rebuildCreaseNormals(geometry, angle);
}

/** Runs `read()` (a reader of the pipeline) with large rebuilds put off; resolves its result. */
export async function deferringCreaseNormals(read) {
  deferring += 1;
  try {
    return await read();
  } finally {
    deferring -= 1;
  }
}

/**
 * Does the put-off rebuilds of the geometries under `root` on workers. Should a worker fail,
 * that geometry is rebuilt here after all.
 */
export async function finishCreaseNormals(root) {
  const jobs = [];
  root?.traverse((object) => {
    const geometry = object.geometry;
    const job = geometry && putOff.get(geometry);
    if (!job) return;
    putOff.delete(geometry);
    jobs.push(rebuildOffThread(job.input, job.angle).then(
      (out) => applyCreaseOutput(geometry, out),
      () => rebuildCreaseNormals(geometry, job.angle),
    ));
  });
  await Promise.all(jobs);
}
