import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Group, Mesh } from 'three';
import { buildCadScene, buildCadMesh, EMPTY_CAD_MESSAGE } from '../loading/cad/build-cad-scene.js';
import { cadDrawGroups } from '../loading/cad/cad-draw-groups.js';

// A reply mesh of `triangles` triangles over a fan of vertices, as the worker packs it.
function replyMesh({ triangles = 4, name = '', color = null, faces = [], normals = true } = {}) {
  const vertexCount = triangles + 2;
  const position = new Float32Array(vertexCount * 3);
  for (let v = 0; v < vertexCount; v++) position.set([Math.cos(v), Math.sin(v), v * 0.1], v * 3);
  const index = new Uint32Array(triangles * 3);
  for (let t = 0; t < triangles; t++) index.set([0, t + 1, t + 2], t * 3);
  const normal = normals ? new Float32Array(vertexCount * 3).fill(0.5) : null;
  return { name, color, brep_faces: faces, position, normal, index };
}

function triangleCoverage(groups, triangleCount) {
  const covered = new Array(triangleCount).fill(0);
  for (const g of groups) {
    assert.equal(g.start % 3, 0);
    assert.equal(g.count % 3, 0);
    for (let t = g.start / 3; t < (g.start + g.count) / 3; t++) covered[t]++;
  }
  return covered;
}

// The material slot drawn for each triangle.
function slotPerTriangle(groups, triangleCount) {
  const slots = new Array(triangleCount).fill(null);
  for (const g of groups) for (let t = g.start / 3; t < (g.start + g.count) / 3; t++) slots[t] = g.materialIndex;
  return slots;
}

test('colour components 0–1 are taken as they are, 0–255 are divided by 255', () => {
  const cases = [
    [[0.5, 0.5, 0.5], [0.5, 0.5, 0.5]],
    [[128, 128, 128], [128 / 255, 128 / 255, 128 / 255]],
    [[1, 0, 0], [1, 0, 0]],
    [[255, 0, 1], [1, 0, 1 / 255]],
  ];
  for (const [components, expected] of cases) {
    const { material } = buildCadMesh(replyMesh({ color: components }), 0);
    const { r, g, b } = material.color;
    for (const [got, want] of [[r, expected[0]], [g, expected[1]], [b, expected[2]]]) {
      assert.ok(Math.abs(got - want) < 1e-6, `${components} → ${r} ${g} ${b}`);
    }
    assert.equal(material.roughness, 0.36);
    assert.equal(material.metalness, 0.16);
  }
  const uncoloured = buildCadMesh(replyMesh({ color: null }), 0).material;
  assert.equal(uncoloured.color.getHexString(), '9fb4cc');
  assert.equal(uncoloured.roughness, 0.38);
  assert.equal(uncoloured.metalness, 0.18);
});

test('face colours get one slot per distinct colour at 4 decimals, uncoloured faces slot 0', () => {
  const faces = [
    { first: 0, last: 0, color: [1, 0, 0] },
    { first: 1, last: 1, color: null },
    { first: 2, last: 2, color: [0, 0, 1] },
    { first: 3, last: 3, color: [0.99999, 0, 0.00002] }, // the same red to 4 decimals
    { first: 4, last: 5, color: [0, 0, 255] }, // same blue on the 0–255 scale
  ];
  const mesh = buildCadMesh(replyMesh({ triangles: 6, color: [0.5, 0.5, 0.5], faces }), 0);
  assert.equal(mesh.material.length, 3);
  assert.equal(mesh.material[0].color.r, 0.5);
  assert.deepEqual(mesh.material[1].color.toArray(), [1, 0, 0]);
  assert.deepEqual(mesh.material[2].color.toArray(), [0, 0, 1]);
  assert.deepEqual(slotPerTriangle(mesh.geometry.groups, 6), [1, 0, 2, 1, 2, 2]);
});

test('a mesh without face colours keeps one material and no draw groups', () => {
  const faces = [{ first: 0, last: 1, color: null }, { first: 2, last: 3, color: [1, 0] }];
  const mesh = buildCadMesh(replyMesh({ faces }), 0);
  assert.equal(Array.isArray(mesh.material), false);
  assert.deepEqual(mesh.geometry.groups, []);
});

test('draw groups cover every triangle exactly once', () => {
  const cases = [
    ['ordered', [[0, 2], [3, 5], [6, 9]], [1, 2, 1], 10],
    ['gaps before, between and after', [[2, 3], [6, 7]], [1, 2], 10],
    ['out of order', [[6, 9], [0, 2], [3, 5]], [1, 2, 1], 10],
    ['overlapping', [[0, 5], [3, 8], [4, 4]], [1, 2, 1], 10],
    ['out of range', [[-4, 1], [8, 40], [50, 60]], [1, 2, 1], 10],
    ['empty and reversed ranges', [[5, 4], [2, 2]], [1, 2], 10],
    ['not numbers', [[NaN, 3], [2, undefined]], [1, 2], 4],
  ];
  for (const [label, ranges, slots, triangles] of cases) {
    const faces = ranges.map(([first, last]) => ({ first, last }));
    const groups = cadDrawGroups(faces, slots, triangles);
    assert.deepEqual(triangleCoverage(groups, triangles), new Array(triangles).fill(1), label);
  }
});

test('draw groups give each triangle its face slot and slot 0 to gaps', () => {
  const faces = [{ first: 6, last: 7 }, { first: 2, last: 4 }, { first: 3, last: 6 }];
  const groups = cadDrawGroups(faces, [2, 1, 3], 10);
  assert.deepEqual(slotPerTriangle(groups, 10), [0, 0, 1, 1, 1, 3, 3, 2, 0, 0]);
  // Adjacent triangles of one slot are one group.
  assert.deepEqual(cadDrawGroups([{ first: 0, last: 1 }, { first: 2, last: 3 }], [1, 1], 6),
    [{ start: 0, count: 12, materialIndex: 1 }, { start: 12, count: 6, materialIndex: 0 }]);
});

test('geometry takes normals of the right length and computes them otherwise', () => {
  const withNormals = buildCadMesh(replyMesh({ triangles: 2 }), 0);
  assert.equal(withNormals.geometry.getAttribute('normal').array[0], 0.5);

  const short = replyMesh({ triangles: 2 });
  short.normal = short.normal.subarray(3);
  const computed = buildCadMesh(short, 0).geometry.getAttribute('normal');
  assert.equal(computed.count, 4);
  assert.ok(Math.abs(Math.hypot(computed.getX(1), computed.getY(1), computed.getZ(1)) - 1) < 1e-5);

  const unindexed = buildCadMesh({ ...replyMesh({ triangles: 1, faces: [{ first: 0, last: 0, color: [1, 0, 0] }] }), index: new Uint32Array(0) }, 0);
  assert.equal(unindexed.geometry.index, null);
  assert.equal(Array.isArray(unindexed.material), false);
});

test('meshes are named after their trimmed name or numbered, and cast and receive shadows', () => {
  const root = buildCadScene({
    root: { name: 'Root', meshes: [], children: [] },
    meshes: [replyMesh({ name: '  Вал  ' }), { ...replyMesh(), position: new Float32Array(0) }, replyMesh({ name: '   ' })],
  }, 'part.step');
  assert.equal(root.name, 'part.step');
  assert.deepEqual(root.children.map((m) => m.name), ['Вал', 'Деталь 3']);
  assert.ok(root.children.every((m) => m instanceof Mesh && m.castShadow && m.receiveShadow));
});

test('the assembly tree becomes nested groups with shallow copies of shared meshes', () => {
  const result = {
    root: {
      name: '',
      meshes: [],
      children: [
        { name: ' BRACKET ', meshes: [0, 1], children: [{ name: '', meshes: [1], children: [] }] },
        { name: 'PIN', meshes: [1, 7], children: [] },
      ],
    },
    meshes: [replyMesh({ name: 'plate' }), replyMesh({ name: 'pin' }), replyMesh({ name: 'loose' })],
  };
  const root = buildCadScene(result, 'asm.step');
  assert.equal(root.name, 'asm.step');
  const [bracket, pin, loose] = root.children;
  assert.equal(bracket.name, 'BRACKET');
  assert.deepEqual(bracket.children.map((c) => c.name), ['plate', 'pin', 'Сборка']);
  assert.ok(bracket.children[2] instanceof Group);
  assert.deepEqual(pin.children.map((c) => c.name), ['pin']);
  // A mesh no node placed hangs from the root.
  assert.equal(loose.name, 'loose');
  assert.equal(root.children.length, 3);

  const pinCopies = [bracket.children[1], bracket.children[2].children[0], pin.children[0]];
  assert.equal(new Set(pinCopies).size, 3);
  assert.ok(pinCopies.every((m) => m.geometry === pinCopies[0].geometry && m.material === pinCopies[0].material));
  assert.ok(pinCopies.every((m) => m.castShadow && m.receiveShadow));
});

test('a top-level node with a name names the root group', () => {
  const root = buildCadScene({ root: { name: 'Cube', meshes: [0], children: [] }, meshes: [replyMesh()] }, 'cube.stp');
  assert.equal(root.name, 'Cube');
  assert.equal(root.children.length, 1);
});

test('a reply with nothing to draw fails with the empty-file message', () => {
  const cases = [
    { root: { name: 'Root', meshes: [], children: [] }, meshes: [] },
    { root: { name: '', meshes: [0], children: [] }, meshes: [{ ...replyMesh(), position: new Float32Array(0) }] },
    {},
  ];
  for (const reply of cases) assert.throws(() => buildCadScene(reply, 'x.brep'), { message: EMPTY_CAD_MESSAGE });
});
