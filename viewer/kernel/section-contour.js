// Section contour through the kernel: every mesh is cut by one plane, the cut segments are
// projected onto the drawing axes in millimetres and chained into polylines. A mesh is
// { positions (3 per vertex, local), indices (3 per triangle) | null, matrix (16,
// column-major) }; triangles with an index beyond the vertices are skipped.
import { KERNEL_OUT_OF_MEMORY_TEXT } from './kernel-instance.js';
import { getKernel } from './loader.js';
import { kernelFailure } from './kernel-failure.js';

const NO_INDEX = -1;

/**
 * plane: { normal: {x, y, z}, constant } (kept where normal . p + constant >= 0).
 * projection: { uAxis, uSign, vAxis, vSign, mmPerUnit } (axes 0..2): u = uSign · p[uAxis] · mmPerUnit.
 * epsilon: how far signed distances are pushed from zero before the side test.
 * Returns { polylines: [{ pts: [[u, v], …], closed }], minU, minV, maxU, maxV, segmentCount }.
 */
export function cutSection(meshes, plane, projection, epsilon) {
  const k = getKernel();
  const { uAxis, uSign, vAxis, vSign, mmPerUnit } = projection;
  const cutter = k.exports.kernel_section_create(plane.normal.x, plane.normal.y, plane.normal.z, plane.constant,
    uAxis, uSign, vAxis, vSign, mmPerUnit, epsilon) >>> 0;
  if (cutter === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
  const generation = k.generation;
  try {
    for (const mesh of meshes) {
      k.session((mem) => {
        const positions = mem.copyIn(mesh.positions, Float32Array);
        const indices = mesh.indices ? mem.copyIn(mesh.indices, Uint32Array) : 0;
        const matrix = mem.copyIn(mesh.matrix, Float64Array);
        k.exports.kernel_section_add(cutter, positions, mesh.positions.length, indices,
          mesh.indices ? mesh.indices.length : NO_INDEX, matrix);
      });
    }
    return k.session(() => readContour(k, cutter));
  } finally {
    if (k.generation === generation) k.exports.kernel_section_destroy(cutter);
  }
}

function readContour(k, cutter) {
  const contour = k.exports.kernel_section_chain(cutter) >>> 0;
  if (contour === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
  try {
    const s = k.f64.subarray(k.scratch / 8, k.scratch / 8 + 10);
    const [lines, points, segmentCount, minU, minV, maxU, maxV, pointsAt, startsAt, closedAt] = s;
    const xy = new Float64Array(k.memory.buffer, pointsAt, points * 2);
    const starts = new Uint32Array(k.memory.buffer, startsAt, lines + 1);
    const closed = new Uint8Array(k.memory.buffer, closedAt, lines);
    const polylines = [];
    for (let i = 0; i < lines; i += 1) {
      const pts = [];
      for (let p = starts[i]; p < starts[i + 1]; p += 1) pts.push([xy[2 * p], xy[2 * p + 1]]);
      polylines.push({ pts, closed: closed[i] === 1 });
    }
    return { polylines, minU, minV, maxU, maxV, segmentCount };
  } finally {
    k.exports.kernel_section_contour_destroy(contour);
  }
}
