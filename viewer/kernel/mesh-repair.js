// Mesh repair through the kernel: one mesh's flat arrays in, the repaired arrays with their
// draw groups, the report and the changed triangles out; and the draw groups of a mesh
// record turned into the group number of each triangle the kernel needs.
import { KERNEL_OUT_OF_MEMORY_TEXT } from './kernel-instance.js';
import { getKernel } from './loader.js';
import { kernelFailure } from './kernel-failure.js';

export const NO_GROUP = 0xffffffff;
export const REPAIR_CREASE_ANGLE_DEG = 42;
export const REPAIR_REPORT_FIELDS = Object.freeze([
  'weldedVertices', 'degenerateRemoved', 'duplicateTrisRemoved', 'flippedNormals', 'holesFilled',
  'addedTriangles', 'holesLeftOpen', 'openEdgesLeft', 'snappedVertices',
]);
// The fixes that change the shape; merging vertices that already coincide is none.
const SHAPE_FIXES = ['snappedVertices', 'degenerateRemoved', 'duplicateTrisRemoved', 'flippedNormals', 'holesFilled'];
const DESCRIBE_WORDS = 26;

/**
 * The material index of each triangle under draw groups ({ start, count, materialIndex },
 * in index or, without an index, vertex units); NO_GROUP for triangles outside every group
 * (the first group that covers a triangle wins). Null without groups.
 */
export function triangleGroupsOf(groups, triangleCount) {
  if (!groups?.length) return null;
  const out = new Uint32Array(triangleCount).fill(NO_GROUP);
  for (const { start, count, materialIndex = 0 } of groups) {
    const first = Math.max(0, Math.ceil(start / 3));
    const end = Math.min(triangleCount, Math.floor((start + count) / 3));
    for (let t = first; t < end; t += 1) if (out[t] === NO_GROUP) out[t] = materialIndex;
  }
  return out;
}

/**
 * input: { positions (3 per vertex), indices (3 per triangle) | null, uvs | null, colors |
 * null, groups (a material index per triangle, NO_GROUP for none) | null }. Returns
 * { positions, normals, indices, uvs, colors (Float32Array / Uint32Array, null when not
 * given), groups: [{ start, count, materialIndex }], filledTriangles, flippedTriangles
 * (Uint32Array of output triangle numbers), openEdgePositions (Float32Array, 6 per edge left
 * open), report: { weldedVertices, …, holesLeftOpen, openEdgesLeft, snappedVertices }, changed:
 * whether the shape changed }.
 */
export function repairMeshArrays({ positions, indices = null, uvs = null, colors = null, groups = null },
  { creaseAngleDeg = REPAIR_CREASE_ANGLE_DEG } = {}) {
  const k = getKernel();
  return k.session((mem) => {
    const optional = (array, Type) => (array ? [mem.copyIn(array, Type), array.length] : [0, -1]);
    const result = k.exports.kernel_repair_mesh(mem.copyIn(positions, Float32Array), positions.length,
      ...optional(indices, Uint32Array), ...optional(uvs, Float32Array), ...optional(colors, Float32Array),
      ...optional(groups, Uint32Array), creaseAngleDeg) >>> 0;
    if (result === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
    try {
      k.exports.kernel_repair_describe(result);
      const d = k.f64.slice(k.scratch / 8, k.scratch / 8 + DESCRIBE_WORDS);
      const report = Object.fromEntries(REPAIR_REPORT_FIELDS.map((name, i) => [name, d[i]]));
      const [vertices, corners, groupCount, filled, flipped, openFloats] = d.subarray(9, 15);
      const [posAt, normalAt, indexAt, uvAt, colorAt, groupAt, filledAt, flippedAt, openAt] = d.subarray(15, 24);
      const words = k.copyOut(Uint32Array, groupAt, groupCount * 3);
      return {
        positions: k.copyOut(Float32Array, posAt, vertices * 3),
        normals: k.copyOut(Float32Array, normalAt, vertices * 3),
        indices: k.copyOut(Uint32Array, indexAt, corners),
        uvs: d[24] ? k.copyOut(Float32Array, uvAt, vertices * 2) : null,
        colors: d[25] ? k.copyOut(Float32Array, colorAt, vertices * 3) : null,
        groups: Array.from({ length: groupCount }, (_, i) => ({
          start: words[3 * i], count: words[3 * i + 1], materialIndex: words[3 * i + 2],
        })),
        filledTriangles: k.copyOut(Uint32Array, filledAt, filled),
        flippedTriangles: k.copyOut(Uint32Array, flippedAt, flipped),
        openEdgePositions: k.copyOut(Float32Array, openAt, openFloats),
        report,
        changed: SHAPE_FIXES.some((name) => report[name] > 0),
      };
    } finally {
      k.exports.kernel_repair_free(result);
    }
  });
}
