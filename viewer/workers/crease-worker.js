// Crease worker: one crease-angle normal rebuild of a large mesh, away from the interface thread.
// Request { positions, indices, uvs, colors, creaseAngleDeg }; reply { out } with the output
// arrays transferred, or { error }.
import { loadKernel } from '../kernel/loader.js';
import { rebuildCreaseNormals } from '../kernel/crease-normals.js';

self.addEventListener('message', async ({ data }) => {
  try {
    await loadKernel();
    const out = rebuildCreaseNormals(data);
    const transfer = [out.positions, out.normals, out.indices, out.uvs, out.colors].filter(Boolean).map((a) => a.buffer);
    self.postMessage({ out }, transfer);
  } catch (error) {
    self.postMessage({ error: String(error?.message ?? error) });
  }
});
