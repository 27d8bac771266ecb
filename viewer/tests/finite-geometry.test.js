import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Box3, Vector3, BufferGeometry, Float32BufferAttribute, Group, LineSegments, Mesh, Points } from 'three';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';
import { keepFiniteGeometry, nonFiniteWarning } from '../loading/finite-geometry.js';

const geometry = (positions, index = null) => {
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(positions, 3));
  g.setAttribute('uv', new Float32BufferAttribute(new Array((positions.length / 3) * 2).fill(0.5), 2));
  if (index) g.setIndex(index);
  return g;
};
const N = Number.NaN;

test('primitives with coordinates that are not numbers are dropped; nothing left is no geometry', () => {
  const cases = [
    ['soup: the second triangle has a NaN corner', () => new Mesh(geometry([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, N, 1, 1, 0, 0, 1, 1])), 1, 3, true],
    ['indexed: triangles on the NaN vertex go', () => new Mesh(geometry([0, 0, 0, 1, 0, 0, 0, 1, 0, N, 0, 0], [0, 1, 2, 0, 2, 3, 3, 1, 0])), 2, 3, true],
    ['segments', () => new LineSegments(geometry([0, 0, 0, 1, 1, 1, Infinity, 0, 0, 2, 2, 2])), 1, 2, true],
    ['points', () => new Points(geometry([0, 0, 0, N, N, N, 5, 5, 5])), 1, 2, true],
    ['nothing finite at all', () => new Mesh(geometry([N, 0, 0, 1, N, 0, 0, 1, N])), 1, 0, false],
  ];
  for (const [label, make, dropped, kept, drawable] of cases) {
    const object = make();
    const warnings = [];
    assert.equal(keepFiniteGeometry(new Group().add(object), warnings), drawable, label);
    assert.deepEqual(warnings, [nonFiniteWarning(dropped)], label);
    const g = object.geometry;
    assert.equal(g.index ? g.index.count : g.getAttribute('position').count, kept, label);
    if (!g.index) assert.equal(g.getAttribute('uv').count, kept, `${label}: other attributes follow`);
    if (drawable) assert.ok(new Box3().setFromObject(object).getSize(new Vector3()).toArray().every(Number.isFinite), label);
  }
  const warnings = [];
  assert.equal(keepFiniteGeometry(new Group().add(new Mesh(geometry([0, 0, 0, 1, 0, 0, 0, 1, 0]))), warnings), true);
  assert.deepEqual(warnings, [], 'a sound model gets no warning');
  assert.equal(keepFiniteGeometry(new Group(), []), false);
});

test('an OBJ cut short keeps the faces whose vertices it holds', () => {
  const obj = 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\nf 4 5 6\n';
  const scene = new OBJLoader().parse(obj);
  const warnings = [];
  assert.equal(keepFiniteGeometry(scene, warnings), true);
  let count = 0;
  scene.traverse((o) => { if (o.isMesh) count += o.geometry.getAttribute('position').count; });
  assert.equal(count, 3);
  assert.deepEqual(warnings, [nonFiniteWarning(2)]);
});
