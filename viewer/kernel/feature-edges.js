// Feature edges through the kernel: the extraction over flat arrays, and the reading of a
// three.js BufferGeometry exactly as EdgesGeometry reads it, so both give the same segments.
import { getKernel } from './loader.js';
import { KERNEL_OUT_OF_MEMORY_TEXT } from './kernel-instance.js';

export const FEATURE_EDGES_TOO_LARGE_TEXT = 'Модель слишком велика для построения контурных рёбер.';

/** cos of the threshold angle in the very arithmetic EdgesGeometry uses. */
export function thresholdDotOf(thresholdAngleDeg) {
  return Math.cos((Math.PI / 180) * thresholdAngleDeg);
}

/**
 * input: { positions (Float32Array or Float64Array, 3 per vertex), vertexCount, indices
 * (Uint32Array) | null, thresholdDot }. Returns the segment end points, a Float32Array of 6
 * per edge.
 */
export function extractFeatureEdges({ positions, vertexCount, indices = null, thresholdDot }) {
  const k = getKernel();
  const isDouble = positions instanceof Float64Array;
  return k.session((mem) => {
    const pos = mem.copyIn(positions, isDouble ? Float64Array : Float32Array);
    const idx = indices ? mem.copyIn(indices, Uint32Array) : 0;
    const result = k.exports.kernel_feature_edges(pos, positions.length, isDouble ? 1 : 0, vertexCount,
      idx, indices ? indices.length : -1, thresholdDot) >>> 0;
    if (result === 0) throw new Error(KERNEL_OUT_OF_MEMORY_TEXT);
    try {
      k.exports.kernel_feature_edges_describe(result);
      const [floats, at, tooLarge] = k.u32.slice(k.scratch / 4, k.scratch / 4 + 3);
      if (tooLarge) throw new Error(FEATURE_EDGES_TOO_LARGE_TEXT);
      return k.copyOut(Float32Array, at, floats);
    } finally {
      k.exports.kernel_feature_edges_free(result);
    }
  });
}

/**
 * The arrays EdgesGeometry would read from `geometry`: plain float positions as they are
 * stored, any other storage (interleaved, normalised, other types) read through the
 * attribute into doubles; the index as 32-bit numbers. Null without positions.
 */
export function featureEdgeInputOf(geometry, thresholdAngleDeg) {
  const position = geometry.getAttribute('position');
  if (!position) return null;
  const { count } = position;
  let positions;
  if (!position.isInterleavedBufferAttribute && !position.normalized && position.itemSize === 3
    && position.array instanceof Float32Array) {
    positions = position.array.subarray(0, count * 3);
  } else {
    positions = new Float64Array(count * 3);
    for (let i = 0; i < count; i += 1) {
      positions[i * 3] = position.getX(i);
      positions[i * 3 + 1] = position.getY(i);
      positions[i * 3 + 2] = position.getZ(i);
    }
  }
  const index = geometry.getIndex();
  let indices = null;
  if (index) {
    indices = index.array instanceof Uint32Array ? index.array.subarray(0, index.count) : Uint32Array.from(index.array.subarray(0, index.count));
  }
  return { positions, vertexCount: count, indices, thresholdDot: thresholdDotOf(thresholdAngleDeg) };
}
