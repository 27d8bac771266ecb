// Crease-angle normals through the kernel: the rebuild over flat arrays, and its
// application to a three.js BufferGeometry with the fallbacks to plain vertex normals.
import { BufferAttribute } from 'three';
import { KERNEL_OUT_OF_MEMORY_TEXT } from './kernel-instance.js';
import { getKernel } from './loader.js';
import { kernelFailure } from './kernel-failure.js';

export const DEFAULT_CREASE_ANGLE_DEG = 42;

const REBUILT_ATTRIBUTES = new Set(['position', 'normal', 'uv', 'color']);

/**
 * input: { positions (3 per vertex), indices (3 per triangle), uvs (2 per vertex) | null,
 * colors (3 per vertex) | null, creaseAngleDeg = 42, positionsAlreadyWelded = false }.
 * Returns { positions, normals (Float32Array), indices (Uint32Array, one per input
 * corner), uvs, colors (Float32Array, or null when not given or too short) }.
 */
export function rebuildCreaseNormals({
  positions, indices, uvs = null, colors = null,
  creaseAngleDeg = DEFAULT_CREASE_ANGLE_DEG, positionsAlreadyWelded = false,
}) {
  const k = getKernel();
  return k.session((mem) => {
    const pos = mem.copyIn(positions, Float32Array);
    const idx = mem.copyIn(indices, Uint32Array);
    const uv = uvs ? mem.copyIn(uvs, Float32Array) : 0;
    const col = colors ? mem.copyIn(colors, Float32Array) : 0;
    const result = k.exports.kernel_crease_rebuild(pos, positions.length, idx, indices.length,
      uv, uvs ? uvs.length : -1, col, colors ? colors.length : -1,
      creaseAngleDeg, positionsAlreadyWelded ? 1 : 0) >>> 0;
    if (result === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
    try {
      k.exports.kernel_crease_describe(result);
      const d = k.u32.slice(k.scratch / 4, k.scratch / 4 + 9);
      const [vertices, corners, posAt, normalAt, indexAt, uvAt, colorAt, hasUvs, hasColors] = d;
      return {
        positions: k.copyOut(Float32Array, posAt, vertices * 3),
        normals: k.copyOut(Float32Array, normalAt, vertices * 3),
        indices: k.copyOut(Uint32Array, indexAt, corners),
        uvs: hasUvs ? k.copyOut(Float32Array, uvAt, vertices * 2) : null,
        colors: hasColors ? k.copyOut(Float32Array, colorAt, vertices * 3) : null,
      };
    } finally {
      k.exports.kernel_crease_free(result);
    }
  });
}

/** Components of a float attribute as a flat array: the storage itself when it already is one. */
function flatFloats(attribute) {
  const size = attribute.itemSize;
  const n = attribute.count * size;
  if (!attribute.isInterleavedBufferAttribute && !attribute.normalized && attribute.array instanceof Float32Array) {
    return attribute.array.subarray(0, n);
  }
  const out = new Float32Array(n);
  for (let i = 0; i < attribute.count; i += 1) {
    for (let c = 0; c < size; c += 1) out[i * size + c] = attribute.getComponent(i, c);
  }
  return out;
}

function hasMorphs(geometry) {
  return Object.values(geometry.morphAttributes ?? {}).some((list) => list?.length > 0);
}

/** Whether the rebuild applies; otherwise the geometry keeps plain vertex normals. */
function canRebuild(geometry) {
  const position = geometry.getAttribute('position');
  if (!position || position.itemSize !== 3 || position.count * 3 < 3) return false;
  if (Object.keys(geometry.attributes).some((name) => !REBUILT_ATTRIBUTES.has(name))) return false;
  if (geometry.groups.length > 0 || hasMorphs(geometry)) return false;
  const uv = geometry.getAttribute('uv');
  if (uv && (uv.itemSize !== 2 || uv.count !== position.count)) return false;
  const color = geometry.getAttribute('color');
  if (color && (color.itemSize !== 3 || color.count !== position.count)) return false;
  return geometry.index ? geometry.index.count >= 3 : position.count >= 3;
}

function sequentialIndices(vertexCount) {
  const indices = new Uint32Array(Math.floor(vertexCount / 3) * 3);
  for (let i = 0; i < indices.length; i += 1) indices[i] = i;
  return indices;
}

/**
 * The rebuild's input taken from a geometry, or null when the rebuild does not apply to it
 * (extra attributes, draw groups, morphs, mismatched uv or colour, too few vertices).
 */
export function creaseInputOf(geometry) {
  if (!canRebuild(geometry)) return null;
  const position = geometry.getAttribute('position');
  const uv = geometry.getAttribute('uv');
  const color = geometry.getAttribute('color');
  const index = geometry.index;
  return {
    positions: flatFloats(position),
    indices: index ? index.array.subarray(0, index.count) : sequentialIndices(position.count),
    uvs: uv ? flatFloats(uv) : null,
    colors: color ? flatFloats(color) : null,
  };
}

/** Puts a rebuild's output into the geometry: new position, normal, uv, color, index and bounds. */
export function applyCreaseOutput(geometry, out) {
  geometry.setAttribute('position', new BufferAttribute(out.positions, 3));
  geometry.setAttribute('normal', new BufferAttribute(out.normals, 3));
  if (out.uvs) geometry.setAttribute('uv', new BufferAttribute(out.uvs, 2));
  if (out.colors) geometry.setAttribute('color', new BufferAttribute(out.colors, 3));
  geometry.setIndex(new BufferAttribute(out.indices, 1));
  geometry.computeBoundingBox();
  geometry.computeBoundingSphere();
}

/**
 * Replaces the geometry's position, normal, uv, color and index by the crease-angle
 * rebuild, or gives it the library's plain vertex normals where the rebuild does not
 * apply (see creaseInputOf; with at least one vertex and one triangle the rebuild always
 * has a result). Returns true when rebuilt.
 */
export function applyCreaseNormals(geometry, angle = DEFAULT_CREASE_ANGLE_DEG) {
  const input = creaseInputOf(geometry);
  if (!input) {
    geometry.computeVertexNormals();
    return false;
  }
  applyCreaseOutput(geometry, rebuildCreaseNormals({ ...input, creaseAngleDeg: angle }));
  return true;
}
