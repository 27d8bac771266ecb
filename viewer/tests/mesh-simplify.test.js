// The "simplify" operation of the heavy-geometry worker, run in-process on meshoptimizer and the
// real kernel: the keep-ratio clamp, triangle counts near the target for indexed meshes and
// STL-style soups, unit normals on every result, tiny meshes returned whole, and the material
// groups of multi-material meshes carried through to the reduced mesh.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { BoxGeometry, Mesh, MeshStandardMaterial, SphereGeometry, TorusKnotGeometry } from 'three';
import { answerJob } from '../base/worker-job-answers.js';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { HEAVY_GEOMETRY_OPERATIONS } from '../analysis/heavy-geometry-ops.js';
import { clampKeepRatio, simplifierReady, simplifyRecord } from '../analysis/mesh-simplify.js';
import { serializeMeshesForWorker } from '../analysis/worker-mesh-records.js';

before(() => Promise.all([loadKernelInNode(), simplifierReady()]));

const triangles = (r) => (r.indices ? r.indices.length : r.positions.length / 3) / 3;
const trianglesOf = (g) => (g.index ? g.index.count : g.attributes.position.count) / 3;
const recordOf = (geometry, materials = null) =>
  serializeMeshesForWorker([new Mesh(geometry, materials ?? new MeshStandardMaterial())]).records[0];

// An STL as loaded: one vertex per corner and one flat normal per face.
function stlSoup(geometry) {
  const soup = geometry.toNonIndexed();
  soup.deleteAttribute('uv');
  soup.computeVertexNormals();
  return soup;
}

function assertUnitNormals(r) {
  assert.equal(r.normals.length, r.positions.length);
  for (let i = 0; i < r.normals.length; i += 3) {
    const length = Math.hypot(r.normals[i], r.normals[i + 1], r.normals[i + 2]);
    assert.ok(Math.abs(length - 1) < 1e-3, `normal ${i / 3} has length ${length}`);
  }
}

async function runSimplify(records, keepRatio) {
  const progress = [];
  let reply = null;
  await answerJob(HEAVY_GEOMETRY_OPERATIONS, { id: 1, op: 'simplify', meshes: records, keepRatio }, (message) => {
    if (message.type === 'progress') progress.push([message.pct, message.label]);
    else reply = message;
  });
  return { reply, progress };
}

test('the keep ratio is clamped to 0.04 … 0.99, and nonsense keeps the most', () => {
  const cases = [[0.5, 0.5], [0, 0.04], [-3, 0.04], [0.04, 0.04], [1, 0.99], [5, 0.99], [NaN, 0.99], ['0.25', 0.25], [undefined, 0.99]];
  for (const [input, expected] of cases) assert.equal(clampKeepRatio(input), expected, String(input));
});

const NEAR_TARGET = [
  { name: 'indexed knot with normals and UVs', geometry: () => new TorusKnotGeometry(1, 0.3, 200, 24), ratio: 0.25, over: 1.35 },
  { name: 'indexed knot at half', geometry: () => new TorusKnotGeometry(1, 0.3, 200, 24), ratio: 0.5, over: 1.35 },
  { name: 'STL-style soup with per-face normals', geometry: () => stlSoup(new SphereGeometry(1, 96, 64)), ratio: 0.1, over: 1.05 },
  { name: 'soup with smooth normals and UVs', geometry: () => new SphereGeometry(1, 96, 64).toNonIndexed(), ratio: 0.25, over: 1.35 },
  { name: 'a ratio below the clamp keeps 4 %', geometry: () => stlSoup(new SphereGeometry(1, 96, 64)), ratio: 0.001, expected: 0.04, over: 1.05 },
];

for (const c of NEAR_TARGET) {
  test(`triangle count near the target: ${c.name}`, async () => {
    const geometry = c.geometry();
    const input = trianglesOf(geometry);
    const { reply } = await runSimplify([recordOf(geometry)], c.ratio);
    assert.equal(reply.type, 'done', reply.error);
    const [r] = reply.result.meshes;
    const target = input * (c.expected ?? c.ratio);
    assert.ok(triangles(r) >= 0.8 * target && triangles(r) <= c.over * target,
      `${triangles(r)} triangles for a target of ${target} (from ${input})`);
    assertUnitNormals(r);
    const vertices = r.positions.length / 3;
    assert.ok(r.indices.every((v) => v < vertices), 'every index names a vertex');
    if (r.uvs) assert.equal(r.uvs.length, 2 * vertices);
  });
}

test('a soup is welded: its reduced mesh shares vertices between triangles', () => {
  const r = simplifyRecord(recordOf(stlSoup(new SphereGeometry(1, 48, 32))), 0.5);
  // Crease normals split vertices at sharp edges only; a smooth sphere keeps about one per
  // two triangles, far below the three per triangle of a soup.
  assert.ok(r.positions.length / 3 < 0.8 * triangles(r), `${r.positions.length / 3} vertices, ${triangles(r)} triangles`);
});

test('reducing the same record twice gives the same triangle count', () => {
  const geometry = stlSoup(new SphereGeometry(1, 64, 48));
  const a = simplifyRecord(recordOf(geometry), 0.5);
  const b = simplifyRecord(recordOf(geometry), 0.5);
  assert.equal(triangles(a), triangles(b));
});

test('a mesh too small to reduce comes back whole, with normals', async () => {
  const one = new BoxGeometry(1, 1, 1).toNonIndexed();
  one.setDrawRange(0, 3);
  const record = recordOf(one);
  record.positions = record.positions.slice(0, 9);
  record.normals = null;
  record.uvs = null;
  const { reply, progress } = await runSimplify([record], 0.1);
  const [r] = reply.result.meshes;
  assert.equal(triangles(r), 1);
  assertUnitNormals(r);
  assert.deepEqual(progress, [[5, 'Упрощение меша 1 / 1…']]);
});

test('progress counts the meshes and results keep their list positions', async () => {
  const meshes = [new Mesh(new TorusKnotGeometry(1, 0.3, 64, 8)), new Mesh(new BoxGeometry(1, 1, 1, 4, 4, 4))];
  const { records } = serializeMeshesForWorker([meshes[0], new Mesh(), meshes[1]]);
  const { reply, progress } = await runSimplify(records, 0.5);
  assert.deepEqual(progress, [[5, 'Упрощение меша 1 / 2…'], [50, 'Упрощение меша 2 / 2…']]);
  assert.deepEqual(reply.result.meshes.map((m) => m.meshIndex), [0, 2]);
});

// Materials by region: every triangle of the group with material k lies in region k.
function assertGroupsByRegion(r, regionOf, materials) {
  assert.deepEqual(r.groups.map((g) => g.materialIndex).sort(), materials);
  assert.equal(r.groups.reduce((sum, g) => sum + g.count, 0), r.indices.length);
  for (const g of r.groups) {
    for (let i = g.start; i < g.start + g.count; i += 3) {
      const centroid = [0, 1, 2].map((k) => (r.positions[3 * r.indices[i] + k] + r.positions[3 * r.indices[i + 1] + k] +
        r.positions[3 * r.indices[i + 2] + k]) / 3);
      assert.equal(regionOf(centroid), g.materialIndex, `triangle at ${centroid} in group ${g.materialIndex}`);
    }
  }
}

// A sphere whose upper half (y > 0) uses material 1, as groups over its index.
function twoMaterialSphere({ soup }) {
  const geometry = new SphereGeometry(1, 64, 32);
  const index = geometry.index.array;
  const upper = [], lower = [];
  for (let t = 0; t < index.length; t += 3) {
    const y = (geometry.attributes.position.getY(index[t]) + geometry.attributes.position.getY(index[t + 1]) +
      geometry.attributes.position.getY(index[t + 2])) / 3;
    (y > 0 ? upper : lower).push(index[t], index[t + 1], index[t + 2]);
  }
  geometry.setIndex([...lower, ...upper]);
  geometry.addGroup(0, lower.length, 0);
  geometry.addGroup(lower.length, upper.length, 1);
  return soup ? geometry.toNonIndexed() : geometry;
}

for (const soup of [false, true]) {
  test(`a two-material ${soup ? 'soup' : 'indexed mesh with shared border vertices'} keeps both groups in place`, async () => {
    const materials = [new MeshStandardMaterial({ color: 0xff0000 }), new MeshStandardMaterial({ color: 0x0000ff })];
    const geometry = twoMaterialSphere({ soup });
    const { reply } = await runSimplify([recordOf(geometry, materials)], 0.25);
    const [r] = reply.result.meshes;
    assert.ok(triangles(r) <= 0.35 * trianglesOf(geometry), `${triangles(r)} of ${trianglesOf(geometry)}`);
    assertGroupsByRegion(r, (c) => (c[1] > 0 ? 1 : 0), [0, 1]);
  });
}

test('groups of a mesh drawn with one material are not carried', () => {
  const record = recordOf(new BoxGeometry(1, 1, 1, 4, 4, 4));
  assert.equal(record.groups, null);
  assert.equal(simplifyRecord(record, 0.5).groups, null);
});
