// The user's transform of a shown model: scale clamps, mirroring baked into geometry, laying a
// face on the floor, the resets, the export pivot and the exploded view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  Bone, Box3, BoxGeometry, BufferGeometry, Float32BufferAttribute, Group, Mesh, Points, Quaternion, Skeleton, SkinnedMesh,
  Uint16BufferAttribute, Vector3,
} from 'three';
import { ModelLifecycle } from '../core/model-lifecycle.js';
import { ModelTransform, faceToFloorRotation } from '../core/model-transform.js';
import { Explode } from '../core/explode.js';
import { Pivot } from '../core/pivot.js';
import { UserFacingError } from '../base/user-facing-error.js';
import { scaleToast } from '../shell/transform-commands.js';

const near = (actual, expected, label, tolerance = 1e-6) => {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${label}: ${actual} ≠ ${expected}`);
};

/** A model shown by a lifecycle without statistics, with its transform operations. */
function show(root) {
  const modelPivot = new Group();
  const model = new ModelLifecycle({ modelPivot, sharedMaterials: new Set(), statistics: null, placed() {}, emit() {} });
  const replaced = [];
  const transform = new ModelTransform({
    root: () => model.loadedRoot,
    transform: () => model.getUserTransformState(),
    setTransform: (patch) => model.setUserTransform(patch),
    replaceGeometry: (object, geometry) => model.replaceGeometry(object, geometry),
    restoreLoadedGeometries: () => model.restoreLoadedGeometries(),
    replace: (change) => { model.place(); replaced.push(change); },
    emit() {},
  });
  model.show(root, [], 'y');
  return { model, transform, replaced };
}

/** A closed, lopsided box (outward winding) away from the origin, turned a little. */
function lopsidedPart() {
  const mesh = new Mesh(new BoxGeometry(3, 1, 2));
  mesh.position.set(4, 1, -2);
  mesh.rotation.set(0.3, 0.5, 0.2);
  return mesh;
}

function worldPositions(mesh) {
  mesh.updateWorldMatrix(true, false);
  const p = mesh.geometry.getAttribute('position');
  return Array.from({ length: p.count }, (_, i) => new Vector3().fromBufferAttribute(p, i).applyMatrix4(mesh.matrixWorld));
}

function triangles(mesh) {
  const index = mesh.geometry.index;
  const count = index ? index.count : mesh.geometry.getAttribute('position').count;
  return Array.from({ length: count / 3 }, (_, t) => [0, 1, 2].map((k) => (index ? index.getX(3 * t + k) : 3 * t + k)));
}

/** Signed volume from world positions and winding; positive for outward-facing closed meshes. */
function signedVolume(mesh) {
  const p = worldPositions(mesh);
  return triangles(mesh).reduce((sum, [a, b, c]) => sum + p[a].dot(p[b].clone().cross(p[c])) / 6, 0);
}

/** Every vertex normal points to the side the triangle's winding says is outside. */
function normalsAgreeWithWinding(mesh) {
  const p = worldPositions(mesh);
  const n = mesh.geometry.getAttribute('normal');
  mesh.updateWorldMatrix(true, false);
  return triangles(mesh).every(([a, b, c]) => {
    const face = p[b].clone().sub(p[a]).cross(p[c].clone().sub(p[a]));
    const normal = new Vector3().fromBufferAttribute(n, a).transformDirection(mesh.matrixWorld);
    return face.dot(normal) > 0;
  });
}

test('scaling: six ×10 steps stop at 100000, the last reports no change; 0, negatives and NaN are ignored', () => {
  const { model, transform } = show(new Group().add(lopsidedPart()));
  const applied = Array.from({ length: 6 }, () => transform.scale(10));
  assert.deepEqual(applied, [10, 10, 10, 10, 10, 1]);
  assert.equal(model.userScale, 100000);
  assert.equal(model.loadedRoot.userData.__userScale, 100000, 'kept on the root for the tab');
  for (const factor of [0, -2, Number.NaN, Infinity]) assert.equal(transform.scale(factor), null, `${factor}`);
  assert.equal(model.userScale, 100000);
  near(transform.scale(1e-12), 1e-9, 'clamped at 0.0001: the factor actually applied', 1e-15);
  assert.equal(model.userScale, 0.0001);
  assert.equal(transform.scaleToMaxMm(50, 0), null, 'a model without size cannot be scaled to one');
});

test('the scale toast names the factor actually applied, or that the limit held the scale', () => {
  for (const [factor, applied, userScale, text] of [
    [10, 10, 10, 'Масштаб применён: ×10'],
    [25.4, 25.4, 25.4, 'Масштаб применён: ×25.4'],
    [10, 2, 100000, 'Масштаб применён: ×2'],
    [10, 1, 100000, 'Предел масштаба достигнут: масштаб остался ×100000'],
    [0.1, 1, 0.0001, 'Предел масштаба достигнут: масштаб остался ×0.0001'],
  ]) assert.equal(scaleToast(factor, applied, userScale), text);
});

test('mirroring twice along each axis gives the same world shape back, outward and correctly wound each time', () => {
  for (const axis of ['x', 'y', 'z']) {
    const part = lopsidedPart();
    const { model, transform } = show(new Group().add(part));
    const before = worldPositions(part);
    const loaded = part.geometry;
    assert.ok(signedVolume(part) > 0);
    transform.mirror(axis);
    assert.ok(signedVolume(part) > 0, `${axis}: positive volume after one mirror`);
    assert.ok(normalsAgreeWithWinding(part), `${axis}: normals outward after one mirror`);
    const once = worldPositions(part);
    assert.ok(once.some((p, i) => p.distanceTo(before[i]) > 1e-3), `${axis}: the shape changed`);
    transform.mirror(axis);
    worldPositions(part).forEach((p, i) => assert.ok(p.distanceTo(before[i]) < 1e-6, `${axis}: vertex ${i} back in place`));
    assert.ok(normalsAgreeWithWinding(part));
    assert.equal(model.ownedTransformedGeometries.size, 1, 'the first copy was freed when the second replaced it');
    transform.resetTransform();
    assert.equal(part.geometry, loaded, 'the reset gives the loaded geometry back');
    assert.equal(model.ownedTransformedGeometries.size, 0);
  }
});

test('mirroring moves point clouds too and refuses skinned meshes before changing anything', () => {
  const points = new Points(new BufferGeometry().setAttribute('position', new Float32BufferAttribute([0, 0, 0, 1, 0, 0, 3, 0, 0], 3)));
  const { transform } = show(new Group().add(points));
  const xs = () => worldPositions(points).map((p) => Number(p.x.toFixed(6)));
  assert.deepEqual(xs(), [-1.5, -0.5, 1.5]);
  assert.equal(transform.mirror('x'), true);
  assert.deepEqual(xs(), [1.5, 0.5, -1.5]);

  const plain = lopsidedPart();
  const skinGeometry = new BoxGeometry(1, 1, 1);
  const vertices = skinGeometry.getAttribute('position').count;
  skinGeometry.setAttribute('skinIndex', new Uint16BufferAttribute(new Uint16Array(vertices * 4), 4));
  skinGeometry.setAttribute('skinWeight', new Float32BufferAttribute(new Float32Array(vertices * 4).fill(0.25), 4));
  const skinned = new SkinnedMesh(skinGeometry);
  const bone = new Bone();
  skinned.add(bone);
  skinned.bind(new Skeleton([bone]));
  const { transform: other, replaced } = show(new Group().add(plain, skinned));
  const geometry = plain.geometry;
  assert.throws(() => other.mirror('y'), (error) => error instanceof UserFacingError && /не поддерживается/.test(error.message));
  assert.equal(plain.geometry, geometry, 'nothing was mirrored');
  assert.deepEqual(replaced, []);
});

test('laying a face on the floor: an up face turns the model over about X, a down face changes nothing', () => {
  const overX = faceToFloorRotation(new Vector3(0, 1, 0));
  assert.ok(overX.angleTo(new Quaternion().setFromAxisAngle(new Vector3(1, 0, 0), Math.PI)) < 1e-9);
  assert.ok(faceToFloorRotation(new Vector3(0, -3, 0)).angleTo(new Quaternion()) < 1e-9);
  const side = new Vector3(0.6, 0, 0.8).applyQuaternion(faceToFloorRotation(new Vector3(0.6, 0, 0.8)));
  near(side.y, -1, 'a side face ends facing down');

  const { model, transform, replaced } = show(new Group().add(lopsidedPart()));
  transform.setPlaceOnFaceMode(true);
  transform.alignFaceToFloor(new Vector3(0, 1, 0));
  assert.equal(transform.placeOnFaceActive, false, 'the mode ends after one face');
  assert.ok(new Quaternion().fromArray(model.userRotQuat.toArray()).angleTo(overX) < 1e-9);
  assert.equal(replaced.length, 1);
  near(new Box3().setFromObject(model.loadedRoot).min.y, 0, 'standing on the floor again');
});

test('pivot presets: "bottom" of a grounded model is the origin, "original" of a centred file is half its height up', () => {
  const part = new Mesh(new BoxGeometry(2, 4, 6));
  const { model } = show(new Group().add(part));
  const pivot = new Pivot({
    gizmoGroup: new Group(), point: () => model.activePivot(), modelBox: () => model.currentBBox, diagonal: () => 0,
  });
  const offsets = {};
  for (const preset of ['bottom', 'original', 'center', 'corner']) {
    model.setUserTransform({ pivotPreset: preset });
    pivot.update();
    offsets[preset] = pivot.offsetFromBase();
  }
  near(offsets.bottom, 0, 'bottom');
  near(offsets.original, 2, 'original');
  near(offsets.center, 2, 'center');
  near(offsets.corner, Math.hypot(1, 0, 3), 'corner');
  pivot.setShowGizmo(true);
  assert.equal(pivot.gizmoGroup.children.length, 1);
  pivot.setShowGizmo(false);
  assert.equal(pivot.gizmoGroup.children.length, 0);
});

test('explode at 1 moves each part 0.45 model diagonals in world space, whatever the root scale', () => {
  for (const rootScale of [1, 1000, 0.01]) {
    const left = new Mesh(new BoxGeometry(1, 1, 1));
    const right = new Mesh(new BoxGeometry(1, 1, 1));
    left.position.set(-2, 0, 0);
    right.position.set(2, 0, 0);
    const assembly = new Group().add(left, right);
    const { model } = show(new Group().add(assembly));
    model.setUserTransform({ userScale: rootScale });
    model.place();
    const diagonal = model.currentBBox.min.distanceTo(model.currentBBox.max);
    const explode = new Explode({
      root: () => model.loadedRoot, baseBox: () => model.baseBBox, diagonal: () => diagonal,
      moved: (box) => model.setExplodedBox(box),
    });
    explode.capture();
    assert.equal(explode.canExplode(), true);
    const start = [left, right].map((o) => o.getWorldPosition(new Vector3()));
    explode.setFactor(1);
    [left, right].forEach((o, i) => {
      const moved = o.getWorldPosition(new Vector3()).sub(start[i]);
      near(moved.length(), 0.45 * diagonal, `root ×${rootScale}, part ${i}`, 1e-9 * diagonal);
      near(Math.sign(moved.x), i === 0 ? -1 : 1, 'away from the centre');
    });
    assert.ok(model.currentBBox.max.x > model.baseBBox.max.x, 'the model box follows the parts');
    explode.setFactor(0);
    assert.deepEqual(model.currentBBox.max.toArray(), model.baseBBox.max.toArray());
    explode.setFactor(7);
    assert.equal(explode.factor, 1, 'clamped to 0..1');
  }
  const single = show(new Group().add(new Mesh(new BoxGeometry(1, 1, 1)))).model;
  const explode = new Explode({ root: () => single.loadedRoot, baseBox: () => single.baseBBox, diagonal: () => 1, moved() {} });
  explode.capture();
  assert.equal(explode.canExplode(), false, 'a single mesh cannot be exploded');
});
