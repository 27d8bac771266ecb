// One-click feature recognition on generated meshes: a drilled plate, a boss, a mirrored
// plate, a box top with its wall distance, a sphere and a narrow cylinder sector; and the
// numeric pieces it stands on (eigenvectors, circle fit).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { BoxGeometry, CylinderGeometry, ExtrudeGeometry, Group, Mesh, Path, Shape, SphereGeometry, Vector3 } from 'three';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { SceneBvh } from '../core/scene-bvh.js';
import { fitCircle, recognizeFeature, symmetricEigen3 } from '../core/feature-recognition.js';
import { Measurements } from '../core/measurements.js';

before(() => loadKernelInNode());

/** A 40 × 40 plate, 3 thick along Z, with a hole of radius 4 through its middle. */
function drilledPlate() {
  const shape = new Shape().moveTo(-20, -20).lineTo(20, -20).lineTo(20, 20).lineTo(-20, 20).lineTo(-20, -20);
  shape.holes.push(new Path().absarc(0, 0, 4, 0, Math.PI * 2, true));
  return new ExtrudeGeometry(shape, { depth: 3, bevelEnabled: false, curveSegments: 48 });
}

function place(geometry, setup = () => {}) {
  const mesh = new Mesh(geometry);
  setup(mesh);
  const root = new Group();
  root.add(mesh);
  root.updateMatrixWorld(true);
  return { mesh, root };
}

/** The first triangle whose world centroid and normal pass the test, with its centroid. */
function findTriangle(mesh, accept) {
  const position = mesh.geometry.getAttribute('position');
  const index = mesh.geometry.index;
  const count = index ? index.count / 3 : position.count / 3;
  for (let t = 0; t < count; t += 1) {
    const corners = [0, 1, 2].map((k) => new Vector3().fromBufferAttribute(position, index ? index.getX(3 * t + k) : 3 * t + k).applyMatrix4(mesh.matrixWorld));
    const centroid = corners[0].clone().add(corners[1]).add(corners[2]).divideScalar(3);
    const normal = corners[1].clone().sub(corners[0]).cross(corners[2].clone().sub(corners[0])).normalize();
    if (accept(centroid, normal)) return { faceIndex: t, point: centroid };
  }
  throw new Error('no such triangle');
}

function recognize({ mesh, root }, accept, withBvh = false) {
  const { faceIndex, point } = findTriangle(mesh, accept);
  return recognizeFeature(mesh, faceIndex, point, withBvh ? SceneBvh.build(root) : null, 60, new WeakMap());
}

const onHoleWall = (c) => Math.abs(Math.hypot(c.x, c.y) - 4) < 0.2;

test('a drilled hole gives its diameter and the plate thickness as depth, mirrored or not', () => {
  for (const [name, setup] of [['plain', () => {}], ['mirrored', (m) => m.scale.set(-1, 1, 1)]]) {
    const result = recognize(place(drilledPlate(), setup), onHoleWall);
    assert.equal(result.featureType, 'hole', name);
    assert.ok(Math.abs(result.diameter - 8) < 0.05, `${name}: Ø ${result.diameter}`);
    assert.ok(Math.abs(result.depth - 3) < 1e-4, `${name}: depth ${result.depth}`);
    assert.equal(result.axisLabel, 'Z');
    assert.ok(Math.hypot(result.labelPoint[0], result.labelPoint[1]) < 0.05 && Math.abs(result.labelPoint[2] - 1.5) < 1e-4);
    assert.ok(result.patchTriPositions.length >= 9 * 48, 'the patch covers the wall');
  }
});

test('a round boss is a cylinder; a 30° sector is refused as one', () => {
  const boss = recognize(place(new CylinderGeometry(5, 5, 10, 40)), (c, n) => Math.abs(n.y) < 0.1);
  assert.equal(boss.featureType, 'cylinder');
  assert.ok(Math.abs(boss.diameter - 10) < 0.05 && Math.abs(boss.depth - 10) < 1e-4 && boss.axisLabel === 'Y');
  const sector = recognize(place(new CylinderGeometry(5, 5, 10, 8, 1, true, 0, Math.PI / 6)), () => true);
  assert.ok(!['hole', 'cylinder'].includes(sector.featureType), sector.featureType);
});

test('a box top is a plane with the box height behind it; a sphere is curved; a tilted face is inclined', () => {
  const box = place(new BoxGeometry(20, 6, 10));
  const top = recognize(box, (c, n) => n.y > 0.9, true);
  assert.equal(top.featureType, 'plane');
  assert.equal(top.axisLabel, 'Y');
  assert.ok(Math.abs(top.area - 200) < 1e-6, String(top.area));
  assert.ok(Math.abs(top.parallelDist - 6) < 1e-4, String(top.parallelDist));
  const sphere = recognize(place(new SphereGeometry(5, 32, 16)), (c) => Math.abs(c.y) < 1);
  assert.equal(sphere.featureType, 'curved');
  assert.ok(sphere.area > 0);
  const tilted = recognize(place(new BoxGeometry(4, 4, 4), (m) => m.rotation.set(0.5236, 0.5236, 0.5236)), () => true);
  assert.equal(tilted.axisLabel, 'накл.');
});

test('eigenvectors of a scatter matrix and the circle fit with its span', () => {
  const [e0, , e2] = symmetricEigen3([[2, 0, 0], [0, 5, 0], [0, 0, 0.1]]);
  assert.ok(Math.abs(Math.abs(e0.vector.z) - 1) < 1e-9 && Math.abs(e0.value - 0.1) < 1e-12);
  assert.ok(Math.abs(Math.abs(e2.vector.y) - 1) < 1e-9);
  const arc = (from, to, n) => Array.from({ length: n }, (_, i) => {
    const a = from + ((to - from) * i) / (n - 1);
    return [3 + 2 * Math.cos(a), -1 + 2 * Math.sin(a)];
  });
  const full = fitCircle(arc(0, 2 * Math.PI * 0.95, 20));
  assert.ok(Math.abs(full.cx - 3) < 1e-9 && Math.abs(full.cy + 1) < 1e-9 && Math.abs(full.r - 2) < 1e-9 && full.rms < 1e-9);
  assert.ok(Math.abs(fitCircle(arc(0, Math.PI / 6, 8)).span - Math.PI / 6) < 1e-9);
  assert.equal(fitCircle(arc(0, 1, 4)), null);
});

test('a feature click becomes a measurement with its patch, rings and axis and a label', () => {
  const plate = place(drilledPlate());
  const overlay = { ownerDocument: { createElement: () => ({ style: {}, textContent: '', remove() {} }) }, appendChild: () => {} };
  const group = new Group();
  const cache = new WeakMap();
  const m = new Measurements({
    group, overlay, hoverMarker: new Mesh(), previewLine: new Mesh(), picking: { setVertexSnap: () => {} },
    diagonal: () => 60, units: () => ({ display: 'mm', source: 'mm' }), emit: () => {},
    recognize: (hit) => recognizeFeature(hit.object, hit.faceIndex, hit.point, null, 60, cache),
  });
  m.setMode(true, 'feature');
  assert.equal(m.detectFeatureAtHit({ object: plate.mesh, point: new Vector3() }), null, 'a hit without a face index');
  const { faceIndex, point } = findTriangle(plate.mesh, onHoleWall);
  const record = m.detectFeatureAtHit({ object: plate.mesh, faceIndex, point });
  assert.equal(record.kind, 'feature');
  assert.equal(record.featureType, 'hole');
  assert.equal(record.patchTriPositions, undefined, 'the record keeps only its measured fields');
  assert.equal(m.labels.get(record.id).textContent, `Отв. Ø ${(record.diameter).toFixed(3)} мм · h 3.000 мм`);
  const drawn = group.children.filter((c) => c.userData.__measureId === record.id);
  assert.deepEqual(drawn.map((c) => c.type).sort(), ['Line', 'LineLoop', 'LineLoop', 'Mesh']);
  assert.equal(drawn.find((c) => c.isMesh).material.opacity, 0.34);
});
