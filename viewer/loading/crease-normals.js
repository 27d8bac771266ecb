// Loading's single entry to crease-angle normals: the kernel's rebuild once the kernel is
// loaded. Without the kernel (its module failed to load) models still open, with the plain
// smooth vertex normals the rebuild itself falls back to.
import { applyCreaseNormals as rebuildCreaseNormals, DEFAULT_CREASE_ANGLE_DEG } from '../kernel/crease-normals.js';
import { getKernel, loadKernel } from '../kernel/loader.js';

export const CREASE_ANGLE_DEG = DEFAULT_CREASE_ANGLE_DEG;

function kernelLoaded() {
  try {
    getKernel();
    return true;
  } catch {
    return false;
  }
}

/** Loads the kernel (once; a failed load is tried again on the next call). */
export async function prepareCreaseNormals() {
  try {
    await loadKernel();
  } catch { /* plain normals until the kernel loads */ }
}

export function applyCreaseNormals(geometry, angle = CREASE_ANGLE_DEG) {
  if (!kernelLoaded()) {
    geometry.computeVertexNormals();
    return false;
  }
  return rebuildCreaseNormals(geometry, angle);
}
