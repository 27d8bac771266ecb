// The soup weld on small fans whose result can be written down: vertices numbered in order of
// first use, each cell's first position kept exactly, per-face normals given up once the full
// weld would keep more than 85 % of the corners, shared normals kept, and material groups
// splitting the vertices on their border.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { weldSoup } from '../analysis/soup-weld.js';

const TOLERANCE = 1e-3;
const RIM = 8;

// A fan of RIM triangles (apex, rim i, rim i + 1) as a soup; the apex at height `apex`. Its
// points lie on the weld's grid and each corner is moved by up to a fifth of the tolerance, so
// the weld has to merge near-equal corners that no cell border separates.
const onGrid = (v) => Math.round(v / TOLERANCE) * TOLERANCE;

function fan(apex, { faceNormals }) {
  const rim = (i) => [onGrid(Math.cos((2 * Math.PI * (i % RIM)) / RIM)), onGrid(Math.sin((2 * Math.PI * (i % RIM)) / RIM)), 0];
  const positions = [], normals = [];
  for (let t = 0; t < RIM; t += 1) {
    const corners = [[0, 0, apex], rim(t), rim(t + 1)];
    const [a, b, c] = corners;
    const e = b.map((v, k) => v - a[k]), f = c.map((v, k) => v - a[k]);
    const n = [e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]];
    const length = Math.hypot(...n);
    corners.forEach((p, k) => {
      const jitter = (0.2 * TOLERANCE * (((3 * t + k) % 5) - 2)) / 2;
      positions.push(p[0] + jitter, p[1] - jitter, p[2] + jitter);
      normals.push(...(faceNormals ? n.map((v) => v / length) : [0, 0, 1]));
    });
  }
  return { positions: new Float32Array(positions), normals: new Float32Array(normals) };
}

// Apex 0, rim vertices 1 … 8 in order of first use.
const ONE_VERTEX_PER_POINT = [0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7, 0, 7, 8, 0, 8, 1];
// Triangles 4 … 7 in material 1: their apex and their rim vertices 4 and 0 (8 % RIM) come again.
const SPLIT_AT_GROUPS = [0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 6, 7, 8, 6, 8, 9, 6, 9, 10, 6, 10, 11];
const TWO_GROUPS = Uint32Array.from({ length: RIM }, (_, t) => (t < RIM / 2 ? 0 : 1));

const CASES = [
  { name: 'positions alone', soup: () => ({ positions: fan(0.5, { faceNormals: true }).positions }),
    indices: ONE_VERTEX_PER_POINT, needsNormals: true },
  { name: 'per-face normals on a pyramid are given up', soup: () => fan(0.5, { faceNormals: true }),
    indices: ONE_VERTEX_PER_POINT, needsNormals: true },
  { name: 'one shared normal on a flat fan is kept', soup: () => fan(0, { faceNormals: false }),
    indices: ONE_VERTEX_PER_POINT, needsNormals: false },
  { name: 'material groups split the flat fan', soup: () => ({ ...fan(0, { faceNormals: false }), groups: TWO_GROUPS }),
    indices: SPLIT_AT_GROUPS, needsNormals: false, vertexGroups: [0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1] },
  { name: 'material groups split the pyramid after its normals are given up',
    soup: () => ({ ...fan(0.5, { faceNormals: true }), groups: TWO_GROUPS }),
    indices: SPLIT_AT_GROUPS, needsNormals: true, vertexGroups: [0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1] },
];

for (const c of CASES) {
  test(`soup weld: ${c.name}`, () => {
    const soup = c.soup();
    const corners = soup.positions.length / 3;
    const w = weldSoup(soup, corners, TOLERANCE);
    assert.deepEqual([...w.indices], c.indices);
    assert.equal(w.needsNormals, c.needsNormals);
    assert.deepEqual(w.vertexGroups && [...w.vertexGroups], c.vertexGroups ?? null);
    const vertices = Math.max(...c.indices) + 1;
    assert.equal(w.positions.length, 3 * vertices);
    // Every vertex sits exactly where the first corner of its point was.
    const firstCornerOf = new Map();
    for (let k = 0; k < corners; k += 1) {
      const point = ONE_VERTEX_PER_POINT[k];
      if (!firstCornerOf.has(point)) firstCornerOf.set(point, k);
    }
    for (let k = 0; k < corners; k += 1) {
      const from = firstCornerOf.get(ONE_VERTEX_PER_POINT[k]);
      assert.deepEqual([...w.positions.subarray(3 * w.indices[k], 3 * w.indices[k] + 3)],
        [...soup.positions.subarray(3 * from, 3 * from + 3)], `corner ${k}`);
    }
    if (c.needsNormals) assert.equal(w.normals, null);
    else assert.deepEqual([...w.normals], Array.from({ length: vertices }, () => [0, 0, 1]).flat());
  });
}
