// Standing a model on the floor, the stored user transform, and freeing a model tree.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  Box3, BoxGeometry, BufferGeometry, Group, Mesh, MeshStandardMaterial, Object3D, Quaternion, Texture, Vector3,
} from 'three';
import { placeOnFloor } from '../core/model-placement.js';
import { disposeObjectTree } from '../core/model-disposal.js';
import { normalizeUserTransform, readStoredUserTransform, storeUserTransform } from '../core/view-state.js';

const IDENTITY = new Quaternion();

function near(actual, expected, label, tolerance = 1e-9) {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${label}: ${actual} ≠ ${expected}`);
}

/** A Z-up file: a 2 × 4 × 6 box (6 along the file's Z) away from the origin, with a marker on its top. */
function zUpModel() {
  const root = new Group();
  const box = new Mesh(new BoxGeometry(2, 4, 6));
  box.position.set(5, 7, 9);
  const topMarker = new Object3D();
  topMarker.position.set(5, 7, 12);
  root.add(box, topMarker);
  return { root, topMarker };
}

test('a Z-up box stands upright on the floor, centred on the origin', () => {
  const { root, topMarker } = zUpModel();
  const box = placeOnFloor(root, { upAxis: 'z', userRotQuat: IDENTITY, userScale: 1 });
  const world = new Box3().setFromObject(root, true);
  for (const [label, value, expected] of [
    ['bottom', world.min.y, 0], ['height = file Z', world.max.y, 6],
    ['centre X', (world.min.x + world.max.x) / 2, 0], ['centre Z', (world.min.z + world.max.z) / 2, 0],
    ['depth = file Y', world.max.z - world.min.z, 4],
  ]) near(value, expected, label);
  [...box.min.toArray(), ...box.max.toArray()].forEach((v, i) => {
    near(v, [...world.min.toArray(), ...world.max.toArray()][i], 'the returned box is the placed world box');
  });
  const top = topMarker.getWorldPosition(new Vector3());
  near(top.y, 6, 'the file +Z side is up');
  // The file origin moved with the model: the box centre (5, 7, 9) sits at x = 0, z = 0.
  near(root.position.x, -5, 'file origin x');
  near(root.position.z, 7, 'file origin z (file y turned to −z)');
});

test('user rotation acts after the up-axis turn and the scale is uniform; Y-up stays unturned', () => {
  const { root } = zUpModel();
  const quarterTurnAboutY = new Quaternion().setFromAxisAngle(new Vector3(0, 1, 0), Math.PI / 2);
  placeOnFloor(root, { upAxis: 'z', userRotQuat: quarterTurnAboutY, userScale: 2 });
  const world = new Box3().setFromObject(root, true);
  const size = world.getSize(new Vector3());
  near(size.x, 8, 'X after turning about world Y');
  near(size.y, 12, 'height stays the file Z, doubled');
  near(size.z, 4, 'Z after turning about world Y');
  near(world.min.y, 0, 'on the floor');

  const { root: yUp } = zUpModel();
  placeOnFloor(yUp, { upAxis: 'y', userRotQuat: IDENTITY, userScale: 1 });
  near(new Box3().setFromObject(yUp, true).max.y, 4, 'Y-up keeps the file Y as height');
});

test('a model without geometry stays at the origin', () => {
  const root = new Group();
  root.add(new Group());
  const box = placeOnFloor(root, { upAxis: 'z', userRotQuat: IDENTITY, userScale: 1 });
  assert.equal(box.isEmpty(), true);
  assert.deepEqual(root.position.toArray(), [0, 0, 0]);
});

test('stored and requested user transforms fall back to safe values', () => {
  const cases = [
    [[2, [0, 0, 0, 1], 'bottom'], { userScale: 2, userRotQuat: [0, 0, 0, 1], pivotPreset: 'bottom' }],
    [[0, [0, 0, 0, 2], ''], { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'original' }],
    [[-3, [0, 0, 0, 0], 'corner'], { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'corner' }],
    [['2', [0, 'a', 0, 1], 'sideways'], { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'original' }],
    [[Number.POSITIVE_INFINITY, [1, 2, 3], undefined], { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'original' }],
    [[0.5, [0, 3, 0, 4], 'center'], { userScale: 0.5, userRotQuat: [0, 0.6, 0, 0.8], pivotPreset: 'center' }],
  ];
  for (const [args, expected] of cases) assert.deepEqual(normalizeUserTransform(...args), expected, JSON.stringify(args));

  const userData = {};
  assert.deepEqual(readStoredUserTransform(userData), { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'original' });
  const state = { userScale: 3, userRotQuat: [0, 0.6, 0, 0.8], pivotPreset: 'center' };
  storeUserTransform(userData, state);
  state.userRotQuat[0] = 9;
  assert.deepEqual(readStoredUserTransform(userData), { userScale: 3, userRotQuat: [0, 0.6, 0, 0.8], pivotPreset: 'center' });
});

test('freeing a model tree spares shared materials and textures flagged as shared', () => {
  const disposed = [];
  const track = (name, resource) => {
    resource.addEventListener('dispose', () => disposed.push(name));
    return resource;
  };
  const sharedTexture = track('shared texture', new Texture());
  sharedTexture.userData.__sharedStaticTex = true;
  const own = track('own material', new MeshStandardMaterial({
    map: track('own map', new Texture()), normalMap: sharedTexture, roughnessMap: track('roughness map', new Texture()),
  }));
  const shared = track('shared material', new MeshStandardMaterial({ map: track('map of shared material', new Texture()) }));
  const root = new Group();
  root.add(new Mesh(track('geometry A', new BoxGeometry()), own));
  root.add(new Mesh(track('geometry B', new BoxGeometry()), [own, shared]));
  const loadedOriginal = track('loaded original', new BufferGeometry());

  disposeObjectTree(root, new Set([shared]), [loadedOriginal]);
  assert.deepEqual(new Set(disposed), new Set(['own material', 'own map', 'roughness map', 'geometry A', 'geometry B', 'loaded original']));
});
