import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Color } from 'three';
import { LWOLoader } from 'three/addons/loaders/LWOLoader.js';
import { orderLwoLayers } from '../loading/lwo-layers.js';
import { LWOB_DAMAGED_MESSAGE, isLwob, parseLwob } from '../loading/lwob-parser.js';
import { TETRA, lwo, lwob } from '../../tests/fixtures/model-fixtures.js';
import { UserFacingError } from '../base/user-facing-error.js';

const userFacing = (message) => (error) => error instanceof UserFacingError && error.message === message;

const bufferOf = (view) => view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength);
const tree = (object) => `${object.name}(${object.children.map(tree).join(',')})`;

test('LWO2 layers whose parent comes later, or is missing, are read with their hierarchy', () => {
  const layers = [
    { number: 3, name: 'Child', parent: 4 },
    { number: 2, name: 'Grandchild', parent: 3 },
    { number: 4, name: 'Root', parent: null },
    { number: 7, name: 'Orphan', parent: 9 },
    { number: 8, name: 'Loop', parent: 8 },
  ];
  const bytes = bufferOf(lwo(TETRA, { layers }));
  assert.throws(() => new LWOLoader().parse(bytes, '', 'model'), TypeError, 'the library alone fails on the order');
  const result = new LWOLoader().parse(orderLwoLayers(bytes), '', 'model');
  assert.deepEqual(result.meshes.map(tree), ['Root(Child(Grandchild()))', 'Orphan()', 'Loop()']);
  result.meshes[0].traverse((mesh) => assert.equal(mesh.geometry.index.count, 12, mesh.name));

  const plain = bufferOf(lwo());
  assert.equal(orderLwoLayers(plain), plain, 'layers in order: the same bytes');
  const ordered = bufferOf(lwo(TETRA, { layers: [{ number: 0, name: 'A', parent: null }, { number: 1, name: 'B', parent: 0 }] }));
  assert.equal(orderLwoLayers(ordered), ordered);
});

test('LWOB: concave polygons filled in their plane, detail polygons, surface colours', () => {
  // An L-shaped hexagon (area 3) on surface 1, with a detail triangle on surface 2.
  const points = [0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5];
  const bytes = bufferOf(lwob({
    points,
    polygons: [[-1, [0, 1, 2, 3, 4, 5], [[2, [6, 7, 8]]]]],
    surfaces: [['Body', [255, 0, 0]], ['Detail', [0, 0, 255]]],
  }));
  assert.equal(isLwob(bytes), true);
  assert.equal(isLwob(bufferOf(lwo())), false);
  const mesh = parseLwob(bytes, 'part');
  const position = mesh.geometry.getAttribute('position');
  assert.equal(position.count, 3 * (4 + 1));
  assert.deepEqual(mesh.geometry.groups.map((g) => [g.start, g.count, g.materialIndex]), [[0, 12, 0], [12, 3, 1]]);
  let area = 0;
  for (let t = 0; t < 12; t += 3) {
    const [ax, ay, bx, by, cx, cy] = [t, t + 1, t + 2].flatMap((k) => [position.getX(k), position.getY(k)]);
    area += ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
  }
  assert.ok(Math.abs(Math.abs(area) - 3) < 1e-6, `the L is filled, not fanned across its notch: area ${area}`);
  assert.ok(position.getX(0) <= 0, 'x is negated into the viewer frame');
  assert.deepEqual(mesh.material.map((m) => m.color.getHex()), [new Color(0xff0000).getHex(), new Color(0x0000ff).getHex()]);

  const damaged = [bytes.slice(0, 40), bufferOf(lwob({ points, polygons: [], surfaces: [] }))];
  for (const broken of damaged) assert.throws(() => parseLwob(broken, 'x'), userFacing(LWOB_DAMAGED_MESSAGE));
});
