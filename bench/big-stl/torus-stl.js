// Writes large binary STL files: a bumpy torus of exactly 2·u·v triangles, closed, with the
// facet normals computed (or all zero, as many exporters write them). Deterministic.
import { closeSync, openSync, writeSync } from 'node:fs';

const TRI_BYTES = 50;
const CHUNK_TRIANGLES = 100000;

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
  const fd = openSync(path, 'w');
  try {
    const header = Buffer.alloc(84);
    header.write('kestrune bench torus', 0, 'ascii');
    header.writeUInt32LE(count, 80);
    writeSync(fd, header);
    const chunk = Buffer.alloc(CHUNK_TRIANGLES * TRI_BYTES);
    const p = new Float64Array(12);
    let filled = 0;
    const flush = () => {
      writeSync(fd, chunk, 0, filled * TRI_BYTES);
      filled = 0;
    };
    const facet = (a, b, c) => {
      const o = filled * TRI_BYTES;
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
      chunk.writeFloatLE(nx, o);
      chunk.writeFloatLE(ny, o + 4);
      chunk.writeFloatLE(nz, o + 8);
      for (const [k, at] of [[0, a], [1, b], [2, c]]) {
        chunk.writeFloatLE(p[at], o + 12 + 12 * k);
        chunk.writeFloatLE(p[at + 1], o + 16 + 12 * k);
        chunk.writeFloatLE(p[at + 2], o + 20 + 12 * k);
      }
      chunk.writeUInt16LE(0, o + 48);
      filled += 1;
      if (filled === CHUNK_TRIANGLES) flush();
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
    flush();
    return { triangles: count, bytes: 84 + count * TRI_BYTES };
  } finally {
    closeSync(fd);
  }
}
