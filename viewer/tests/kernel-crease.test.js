// Crease-angle normals on three.js geometries through WebAssembly: the rebuild where it
// applies, plain vertex normals where it does not.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { BufferAttribute, BufferGeometry, Float32BufferAttribute } from 'three';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { applyCreaseNormals, rebuildCreaseNormals } from '../kernel/crease-normals.js';

before(() => loadKernelInNode());

// Two triangles sharing the edge (0,0,0)-(0,1,0), face normals foldDeg apart.
function foldPositions(foldDeg) {
  const f = (foldDeg * Math.PI) / 180;
  return [0, 0, 0, 0, 1, 0, 1, 0.5, 0, -Math.cos(f), 0.5, Math.sin(f)];
}
const FOLD_INDEX = [0, 1, 2, 0, 3, 1];

function foldGeometry(foldDeg, { indexed = true } = {}) {
  const g = new BufferGeometry();
  const p = foldPositions(foldDeg);
  if (indexed) {
    g.setAttribute('position', new Float32BufferAttribute(p, 3));
    g.setIndex(FOLD_INDEX);
  } else {
    g.setAttribute('position', new Float32BufferAttribute(FOLD_INDEX.flatMap((v) => p.slice(3 * v, 3 * v + 3)), 3));
  }
  return g;
}

const normalOfCorner = (g, corner) => {
  const v = g.index.getX(corner);
  const n = g.getAttribute('normal');
  return [n.getX(v), n.getY(v), n.getZ(v)];
};
const near = (a, b) => a.every((x, i) => Math.abs(x - b[i]) < 1e-6);

test('a 90° fold is split into flat faces, a 30° fold shares smoothed normals', () => {
  const sharp = foldGeometry(90, { indexed: false });
  assert.equal(applyCreaseNormals(sharp), true);
  assert.equal(sharp.getAttribute('position').count, 6);
  for (let c = 0; c < 6; c += 1) assert.ok(near(normalOfCorner(sharp, c), c < 3 ? [0, 0, -1] : [-1, 0, 0]));

  const gentle = foldGeometry(30);
  assert.equal(applyCreaseNormals(gentle), true);
  assert.equal(gentle.getAttribute('position').count, 4);
  assert.equal(gentle.index.getX(0), gentle.index.getX(3));
  const half = (15 * Math.PI) / 180;
  assert.ok(near(normalOfCorner(gentle, 0), [-Math.sin(half), 0, -Math.cos(half)]));
  assert.ok(gentle.boundingBox && gentle.boundingSphere);
  assert.ok(Math.abs(gentle.boundingBox.min.x + Math.cos(Math.PI / 6)) < 1e-6);
});

test('normalised and interleaved attributes are read as their values; uv and colour carried', () => {
  const g = new BufferGeometry();
  // Positions as normalised Int16 (as quantised glTF meshes store them): 16383 / 32767 ≈ 0.5.
  const scale = 32767;
  const q = foldPositions(90).map((x) => Math.round(x * 16383));
  g.setAttribute('position', new BufferAttribute(new Int16Array(q), 3, true));
  g.setAttribute('uv', new Float32BufferAttribute([0, 0, 0, 1, 1, 0.5, -1, 0.5], 2));
  g.setAttribute('color', new BufferAttribute(new Uint8Array([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255]), 3, true));
  g.setIndex(FOLD_INDEX);
  assert.equal(applyCreaseNormals(g), true);
  const pos = g.getAttribute('position');
  assert.ok(pos.array instanceof Float32Array && !pos.normalized);
  const corner2 = g.index.getX(2);
  assert.ok(Math.abs(pos.getX(corner2) - 16383 / scale) < 1e-6);
  assert.deepEqual([g.getAttribute('uv').getX(corner2), g.getAttribute('uv').getY(corner2)], [1, 0.5]);
  assert.deepEqual([...g.getAttribute('color').array.subarray(3 * corner2, 3 * corner2 + 3)], [0, 0, 1]);
});

test('geometries the rebuild does not apply to get plain vertex normals and keep their data', () => {
  const cases = {
    'an extra attribute': (g) => g.setAttribute('uv1', new Float32BufferAttribute(new Array(8).fill(0), 2)),
    'draw groups': (g) => { g.addGroup(0, 3, 0); g.addGroup(3, 3, 1); },
    'morph attributes': (g) => { g.morphAttributes.position = [new Float32BufferAttribute(new Array(12).fill(0), 3)]; },
    'a three-component uv': (g) => g.setAttribute('uv', new Float32BufferAttribute(new Array(12).fill(0), 3)),
    'a colour of another length': (g) => g.setAttribute('color', new Float32BufferAttribute(new Array(9).fill(1), 3)),
    'an index of two entries': (g) => g.setIndex([0, 1]),
  };
  for (const [name, spoil] of Object.entries(cases)) {
    const g = foldGeometry(30);
    spoil(g);
    const positions = g.getAttribute('position');
    const index = g.index;
    const plain = g.clone();
    plain.computeVertexNormals();
    assert.equal(applyCreaseNormals(g), false, name);
    assert.equal(g.getAttribute('position'), positions, name);
    assert.equal(g.index, index, name);
    assert.deepEqual(g.getAttribute('normal').array, plain.getAttribute('normal').array, name);
  }
  const twoVertices = new BufferGeometry();
  twoVertices.setAttribute('position', new Float32BufferAttribute([0, 0, 0, 1, 0, 0], 3));
  assert.equal(applyCreaseNormals(twoVertices), false);
});

test('the flat-array rebuild drops UVs that are too short and returns empty arrays for no input', () => {
  const out = rebuildCreaseNormals({ positions: foldPositions(90), indices: FOLD_INDEX, uvs: [0, 0, 1], colors: new Array(12).fill(0.5) });
  assert.equal(out.uvs, null);
  assert.equal(out.colors.length, out.positions.length);
  assert.equal(out.indices.length, 6);
  const empty = rebuildCreaseNormals({ positions: [], indices: FOLD_INDEX, uvs: [] });
  assert.deepEqual([empty.positions.length, empty.normals.length, empty.indices.length, empty.uvs.length, empty.colors],
    [0, 0, 0, 0, null]);
});

// `count` triangles around an apex at the origin whose rim is the unit circle at height -h:
// face normals atan(h) off the axis.
function cone(count, h) {
  const positions = [0, 0, 0];
  const indices = [];
  for (let k = 0; k < count; k += 1) {
    const a = (2 * Math.PI * k) / count;
    positions.push(Math.cos(a), Math.sin(a), -h);
    indices.push(0, 1 + k, 1 + ((k + 1) % count));
  }
  return { positions: new Float32Array(positions), indices: new Uint32Array(indices) };
}

test('a vertex shared by tens of thousands of faces gets the smoothing of the pairwise rules', () => {
  const count = 40000;
  const limit = Math.cos((42 * Math.PI) / 180);
  for (const deg of [60, 15]) {
    const { positions, indices } = cone(count, Math.tan((deg * Math.PI) / 180));
    const face = (t) => {
      const b = 3 * indices[3 * t + 1], c = 3 * indices[3 * t + 2];
      const n = [positions[b + 1] * positions[c + 2] - positions[b + 2] * positions[c + 1],
        positions[b + 2] * positions[c] - positions[b] * positions[c + 2],
        positions[b] * positions[c + 1] - positions[b + 1] * positions[c]];
      const l = Math.hypot(...n);
      return n.map((x) => x / l);
    };
    const faces = Array.from({ length: count }, (_, t) => face(t));
    const out = rebuildCreaseNormals({ positions, indices });
    for (let k = 0; k < count; k += 1999) {
      // Equal apex angles, so the expected normal is the plain sum of the faces within 42°.
      const sum = [0, 0, 0];
      for (const n of faces) {
        if (n[0] * faces[k][0] + n[1] * faces[k][1] + n[2] * faces[k][2] >= limit) for (let a = 0; a < 3; a += 1) sum[a] += n[a];
      }
      const l = Math.hypot(...sum);
      const v = out.indices[3 * k];
      const got = [out.normals[3 * v], out.normals[3 * v + 1], out.normals[3 * v + 2]];
      const degrees = (Math.acos(Math.min(1, got.reduce((s, x, a) => s + (x * sum[a]) / l, 0))) * 180) / Math.PI;
      // A reused output vertex lies up to acos(0.9998) ≈ 1.15° from the corner's own normal.
      assert.ok(degrees < 1.2, `${deg}° cone, corner ${k}: ${degrees.toFixed(3)}° off`);
    }
    const apex = new Set(Array.from({ length: count }, (_, k) => out.indices[3 * k]));
    if (deg === 15) assert.equal(apex.size, 1);
    else assert.ok(apex.size > 100);
  }
});
