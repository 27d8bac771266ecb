// Triangle adjacency and the flat and smooth regions of feature recognition, computed by the
// kernel over flat arrays.
import { KERNEL_OUT_OF_MEMORY_TEXT } from './kernel-instance.js';
import { getKernel } from './loader.js';
import { kernelFailure } from './kernel-failure.js';

/**
 * { triCount, adjOffsets, adjTris } of a mesh's local positions (3 per vertex) and optional
 * triangle indices, or null when it has no triangles or more than 350 000.
 */
export function buildTriangleAdjacency(positions, indices = null) {
  const k = getKernel();
  return k.session((mem) => {
    const pos = mem.copyIn(positions, Float32Array);
    const idx = indices ? mem.copyIn(indices, Uint32Array) : 0;
    const handle = k.exports.kernel_adjacency_build(pos, positions.length, idx, indices ? indices.length : -1) >>> 0;
    if (handle === 0) return null;
    try {
      k.exports.kernel_adjacency_describe(handle);
      const [triCount, entries, offsetsAt, neighboursAt] = k.u32.slice(k.scratch / 4, k.scratch / 4 + 4);
      return {
        triCount,
        adjOffsets: k.copyOut(Uint32Array, offsetsAt, triCount + 1),
        adjTris: k.copyOut(Uint32Array, neighboursAt, entries),
      };
    } finally {
      k.exports.kernel_adjacency_free(handle);
    }
  });
}

/**
 * Grows the flat region (normal · seed normal ≥ flatCos) and the smooth region (normal ·
 * normal of the triangle reached from ≥ smoothCos) from `seed`, each up to `cap` triangles.
 * normals: one unit normal per triangle. Returns { flat, smooth (Uint32Array), minSeedDot }.
 */
export function growFeatureRegions(adjacency, normals, seed, flatCos, smoothCos, cap) {
  const k = getKernel();
  return k.session((mem) => {
    const offsets = mem.copyIn(adjacency.adjOffsets, Uint32Array);
    const neighbours = mem.copyIn(adjacency.adjTris.length ? adjacency.adjTris : [0], Uint32Array);
    const n = mem.copyIn(normals, Float32Array);
    const result = k.exports.kernel_regions_grow(offsets, neighbours, adjacency.triCount, n, seed, flatCos, smoothCos, cap) >>> 0;
    if (result === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
    try {
      k.exports.kernel_regions_describe(result);
      const [minSeedDot, flatCount, smoothCount, flatAt, smoothAt] = k.f64.slice(k.scratch / 8, k.scratch / 8 + 5);
      return {
        minSeedDot,
        flat: k.copyOut(Uint32Array, flatAt, flatCount),
        smooth: k.copyOut(Uint32Array, smoothAt, smoothCount),
      };
    } finally {
      k.exports.kernel_regions_free(result);
    }
  });
}
