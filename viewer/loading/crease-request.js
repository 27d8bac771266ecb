// The crease worker's one operation: the kernel's crease-angle normal rebuild of one mesh.
import { loadKernel } from '../kernel/loader.js';
import { rebuildCreaseNormals } from '../kernel/crease-normals.js';

export const CREASE_OP = 'creaseNormals';

/** The rebuild's { positions, indices, uvs, colors, creaseAngleDeg } → its output, moved with the reply. */
export async function rebuildOnWorker(request, job) {
  await loadKernel();
  const out = rebuildCreaseNormals(request);
  job.transfer(...[out.positions, out.normals, out.indices, out.uvs, out.colors].filter(Boolean).map((a) => a.buffer));
  return out;
}

export const CREASE_OPERATIONS = Object.freeze({ [CREASE_OP]: rebuildOnWorker });
