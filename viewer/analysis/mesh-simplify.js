// One mesh record reduced to a share of its triangles with meshoptimizer's simplifier: soups
// welded first, the simplifier weighted by normals and UVs (sloppy clustering as the fallback
// for meshes without UVs), unused vertices compacted away, crease-angle normals rebuilt where
// needed, and every triangle's material group carried through into rebuilt draw groups.
import { MeshoptSimplifier } from 'meshoptimizer/simplifier';
import { rebuildCreaseNormals } from '../kernel/crease-normals.js';
import { NO_GROUP, WELD_KEEP_RATIO, boxOf, splitGroupVertices, weldSoup } from './soup-weld.js';

export const KEEP_RATIO_MIN = 0.04;
export const KEEP_RATIO_MAX = 0.99;
export const CREASE_ANGLE_DEG = 42;
const NORMAL_WEIGHT = 0.25;
const UV_WEIGHT = 0.5;
const SLOPPY_OVERSHOOT = 1.35;
const TARGET_ERROR = 1;
const MIN_SIZE = 0.001;
const UNUSED = 0xffffffff;

/** The share of triangles to keep, within 0.04 … 0.99 (anything not a number keeps the most). */
export function clampKeepRatio(ratio) {
  const r = Number(ratio);
  if (!Number.isFinite(r)) return KEEP_RATIO_MAX;
  return Math.min(KEEP_RATIO_MAX, Math.max(KEEP_RATIO_MIN, r));
}

/** Resolves once the simplifier's WebAssembly is ready. */
export const simplifierReady = () => MeshoptSimplifier.ready;

const ofLength = (array, length) => (array && array.length >= length ? array.subarray(0, length) : null);

// The weld's grid step τ = max(size × 1e-5, 1e-6) (size: the box diagonal, at least 0.001)
// and the box minimum the grid is counted from.
function weldGrid(positions) {
  const { min, max } = boxOf(positions);
  const size = Math.max(Math.hypot(max[0] - min[0], max[1] - min[1], max[2] - min[2]) || 0, MIN_SIZE);
  return { tolerance: Math.max(size * 1e-5, 1e-6), min };
}

// The triangles whose three indices name existing vertices (the simplifier trusts its input).
function validTriangles(indices, vertexCount) {
  const t = Math.floor(indices.length / 3);
  let bad = 0;
  for (let i = 0; i < 3 * t; i += 1) if (indices[i] >= vertexCount) bad += 1;
  if (bad === 0 && indices.length === 3 * t) return { indices, kept: null };
  const kept = [];
  for (let i = 0; i < t; i += 1) {
    if (indices[3 * i] < vertexCount && indices[3 * i + 1] < vertexCount && indices[3 * i + 2] < vertexCount) kept.push(i);
  }
  const out = new Uint32Array(3 * kept.length);
  kept.forEach((tri, j) => out.set(indices.subarray(3 * tri, 3 * tri + 3), 3 * j));
  return { indices: out, kept };
}

/**
 * Material key of each triangle from the record's draw groups (the first group covering a
 * triangle wins, NO_GROUP where none does), or null when all triangles share one key.
 */
export function triangleGroupsOf(groups, triangleCount) {
  if (!Array.isArray(groups) || groups.length === 0) return null;
  const keys = new Uint32Array(triangleCount).fill(NO_GROUP);
  const set = new Uint8Array(triangleCount);
  for (const { start = 0, count = Infinity, materialIndex = 0 } of groups) {
    const from = Math.max(0, Math.ceil(start / 3));
    const to = Math.min(triangleCount, Math.floor((start + Math.min(count, 3 * triangleCount)) / 3));
    for (let t = from; t < to; t += 1) {
      if (set[t]) continue;
      set[t] = 1;
      keys[t] = materialIndex >>> 0;
    }
  }
  for (let t = 1; t < triangleCount; t += 1) if (keys[t] !== keys[0]) return keys;
  return null;
}

function gatherBy(values, size, sourceOf) {
  if (!values) return null;
  const out = new Float32Array(sourceOf.length * size);
  for (let k = 0; k < sourceOf.length; k += 1) {
    for (let j = 0; j < size; j += 1) out[k * size + j] = values[sourceOf[k] * size + j];
  }
  return out;
}

// Normal then UV per vertex, for the attribute-weighted simplifier.
function attributeVectors(normals, uvs, vertexCount) {
  const stride = (normals ? 3 : 0) + (uvs ? 2 : 0);
  const weights = [...(normals ? [NORMAL_WEIGHT, NORMAL_WEIGHT, NORMAL_WEIGHT] : []), ...(uvs ? [UV_WEIGHT, UV_WEIGHT] : [])];
  const out = new Float32Array(vertexCount * stride);
  for (let v = 0; v < vertexCount; v += 1) {
    let o = v * stride;
    if (normals) {
      out[o++] = normals[3 * v];
      out[o++] = normals[3 * v + 1];
      out[o++] = normals[3 * v + 2];
    }
    if (uvs) {
      out[o++] = uvs[2 * v];
      out[o] = uvs[2 * v + 1];
    }
  }
  return { values: out, stride, weights };
}

function reduce(mesh, target) {
  const { positions, normals, uvs, indices } = mesh;
  const vertexCount = positions.length / 3;
  let result;
  if (normals || uvs) {
    const a = attributeVectors(normals, uvs, vertexCount);
    [result] = MeshoptSimplifier.simplifyWithAttributes(indices, positions, 3, a.values, a.stride, a.weights,
      null, target, TARGET_ERROR, []);
  } else {
    [result] = MeshoptSimplifier.simplify(indices, positions, 3, target, TARGET_ERROR, []);
  }
  if (!uvs) {
    mesh.needsNormals = true;
    if (result.length > SLOPPY_OVERSHOOT * target) {
      const [sloppy] = MeshoptSimplifier.simplifySloppy(indices, positions, 3, null, target, TARGET_ERROR);
      if (sloppy.length >= 3) result = sloppy;
    }
  }
  if (result.length >= 3) mesh.indices = result;
}

// Renumbers the used vertices in order of first use and keeps only them.
function compact(mesh) {
  const vertexCount = mesh.positions.length / 3;
  const remap = new Uint32Array(vertexCount).fill(UNUSED);
  const { indices } = mesh;
  let used = 0;
  for (let i = 0; i < indices.length; i += 1) {
    const v = indices[i];
    if (remap[v] === UNUSED) remap[v] = used++;
  }
  const sourceOf = new Uint32Array(used);
  for (let v = 0; v < vertexCount; v += 1) if (remap[v] !== UNUSED) sourceOf[remap[v]] = v;
  const out = new Uint32Array(indices.length);
  for (let i = 0; i < indices.length; i += 1) out[i] = remap[indices[i]];
  mesh.indices = out;
  mesh.positions = gatherBy(mesh.positions, 3, sourceOf);
  mesh.normals = gatherBy(mesh.normals, 3, sourceOf);
  mesh.uvs = gatherBy(mesh.uvs, 2, sourceOf);
  mesh.colors = gatherBy(mesh.colors, 3, sourceOf);
  if (mesh.vertexGroups) mesh.vertexGroups = Uint32Array.from(sourceOf, (v) => mesh.vertexGroups[v]);
}

/**
 * Orders the triangles by material key (ascending, NO_GROUP last) and returns the draw groups
 * { start, count, materialIndex } over the sorted index. A triangle takes its first vertex's key.
 */
function regroup(mesh) {
  const { indices, vertexGroups } = mesh;
  const t = indices.length / 3;
  const keys = [...new Set(vertexGroups)].sort((a, b) => a - b);
  const slotOf = new Map(keys.map((k, i) => [k, i]));
  const counts = new Uint32Array(keys.length + 1);
  const slots = new Uint32Array(t);
  for (let i = 0; i < t; i += 1) {
    slots[i] = slotOf.get(vertexGroups[indices[3 * i]]);
    counts[slots[i] + 1] += 1;
  }
  for (let s = 1; s <= keys.length; s += 1) counts[s] += counts[s - 1];
  const starts = counts.slice(0, keys.length);
  const out = new Uint32Array(indices.length);
  const cursor = starts.slice();
  for (let i = 0; i < t; i += 1) {
    const at = 3 * cursor[slots[i]]++;
    out[at] = indices[3 * i];
    out[at + 1] = indices[3 * i + 1];
    out[at + 2] = indices[3 * i + 2];
  }
  mesh.indices = out;
  return keys.map((materialIndex, s) => ({ start: 3 * starts[s], count: 3 * (counts[s + 1] - counts[s]), materialIndex }))
    .filter((g) => g.count > 0 && g.materialIndex !== NO_GROUP);
}

function sequential(count) {
  const out = new Uint32Array(count);
  for (let i = 0; i < count; i += 1) out[i] = i;
  return out;
}

// A fresh array over its own buffer, so every array of the reply can be transferred alone.
const own = (array) => (array && (array.byteOffset !== 0 || array.byteLength !== array.buffer.byteLength) ? array.slice() : array);

/**
 * Reduces one WorkerMeshRecord to about `keepRatio` (already clamped) of its triangles.
 * Returns { meshIndex, positions, normals, uvs, colors, indices, groups }: normals always,
 * indices null only for a non-indexed mesh too small to reduce, groups (draw groups over the
 * result's index) only when the record's groups gave its triangles different materials.
 */
export function simplifyRecord(record, keepRatio) {
  const positions = record.positions.subarray(0, Math.floor(record.positions.length / 3) * 3);
  const vertexCount = positions.length / 3;
  const mesh = {
    positions,
    normals: ofLength(record.normals, 3 * vertexCount),
    uvs: ofLength(record.uvs, 2 * vertexCount),
    colors: ofLength(record.colors, 3 * vertexCount),
    indices: null,
    vertexGroups: null,
    needsNormals: false,
  };
  let triangleKeys = null;
  if (record.indices) {
    const valid = validTriangles(record.indices, vertexCount);
    mesh.indices = valid.indices;
    triangleKeys = triangleGroupsOf(record.groups, Math.floor(record.indices.length / 3));
    if (triangleKeys && valid.kept) triangleKeys = Uint32Array.from(valid.kept, (t) => triangleKeys[t]);
  } else {
    triangleKeys = triangleGroupsOf(record.groups, Math.floor(vertexCount / 3));
  }

  const cornerCount = mesh.indices ? mesh.indices.length : Math.floor(vertexCount / 3) * 3;
  const isSoup = (!mesh.indices || vertexCount >= WELD_KEEP_RATIO * mesh.indices.length) && vertexCount >= 6;
  if (isSoup) {
    const grid = weldGrid(positions);
    Object.assign(mesh, weldSoup({ ...mesh, index: mesh.indices, groups: triangleKeys }, cornerCount, grid.tolerance, grid.min));
  } else if (triangleKeys) {
    mesh.indices ??= sequential(cornerCount);
    const split = splitGroupVertices(mesh.indices, triangleKeys, vertexCount);
    mesh.indices = split.indices;
    mesh.vertexGroups = split.vertexGroups;
    for (const [key, size] of [['positions', 3], ['normals', 3], ['uvs', 2], ['colors', 3]]) {
      mesh[key] = gatherBy(mesh[key], size, split.sourceOf);
    }
  }

  if (mesh.indices && mesh.indices.length >= 9 && mesh.positions.length / 3 >= 4) {
    reduce(mesh, Math.max(3, Math.floor((mesh.indices.length * keepRatio) / 3) * 3));
    compact(mesh);
  }
  const groups = mesh.vertexGroups ? regroup(mesh) : null;
  if (mesh.needsNormals || !mesh.normals) {
    Object.assign(mesh, rebuildCreaseNormals({
      positions: mesh.positions,
      indices: mesh.indices ?? sequential(Math.floor(mesh.positions.length / 9) * 3),
      uvs: mesh.uvs,
      colors: mesh.colors,
      creaseAngleDeg: CREASE_ANGLE_DEG,
    }));
  }
  return {
    meshIndex: record.meshIndex,
    positions: own(mesh.positions),
    normals: own(mesh.normals),
    uvs: own(mesh.uvs),
    colors: own(mesh.colors),
    indices: own(mesh.indices),
    groups,
  };
}
