// Writes large binary STL files: a bumpy torus of exactly 2·u·v triangles, closed, with the
// facet normals computed (or all zero, as many exporters write them). Deterministic.
import { writeBinaryStl } from '../binary-stl-writer.js';

/** Grid size (u around the ring, v around the tube) for about `triangles` triangles. */
export function torusGrid(triangles) {
  const v = Math.max(3, Math.round(Math.sqrt(triangles / 5)));
  const u = Math.max(3, Math.round(triangles / (2 * v)));
  return { u, v, triangles: 2 * u * v };
}

function surfacePoint(i, j, u, v, out, at) {
  const a = (2 * Math.PI * i) / u;
  const b = (2 * Math.PI * j) / v;
  const r = 25 + 1.5 * Math.sin(13 * a) * Math.sin(7 * b);
  const x = (100 + r * Math.cos(b)) * Math.cos(a);
  const y = (100 + r * Math.cos(b)) * Math.sin(a);
  out[at] = x;
  out[at + 1] = y;
  out[at + 2] = r * Math.sin(b);
}

/**
 * Writes the torus to `path`; `zeroNormals` writes 0 0 0 for every facet normal.
 * Returns { triangles, bytes }.
 */
export function writeTorusStl(path, triangles, { zeroNormals = false } = {}) {
  const { u, v, triangles: count } = torusGrid(triangles);
  const p = new Float64Array(12);
  const values = new Float64Array(12);
  const bytes = writeBinaryStl(path, count, 'kestrune bench torus', (write) => {
    const facet = (a, b, c) => {
      let nx = 0, ny = 0, nz = 0;
      if (!zeroNormals) {
        const ux = p[b] - p[a], uy = p[b + 1] - p[a + 1], uz = p[b + 2] - p[a + 2];
        const wx = p[c] - p[a], wy = p[c + 1] - p[a + 1], wz = p[c + 2] - p[a + 2];
        nx = uy * wz - uz * wy;
        ny = uz * wx - ux * wz;
        nz = ux * wy - uy * wx;
        const len = Math.hypot(nx, ny, nz) || 1;
        nx /= len;
        ny /= len;
        nz /= len;
      }
      values[0] = nx;
      values[1] = ny;
      values[2] = nz;
      for (const [k, at] of [[0, a], [1, b], [2, c]]) {
        values[3 + 3 * k] = p[at];
        values[4 + 3 * k] = p[at + 1];
        values[5 + 3 * k] = p[at + 2];
      }
      write(values);
    };
    for (let i = 0; i < u; i += 1) {
      for (let j = 0; j < v; j += 1) {
        surfacePoint(i, j, u, v, p, 0);
        surfacePoint(i + 1, j, u, v, p, 3);
        surfacePoint(i + 1, j + 1, u, v, p, 6);
        surfacePoint(i, j + 1, u, v, p, 9);
        facet(0, 3, 6);
        facet(0, 6, 9);
      }
    }
  });
  return { triangles: count, bytes };
}
