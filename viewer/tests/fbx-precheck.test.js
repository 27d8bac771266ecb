import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FBXLoader } from 'three/addons/loaders/FBXLoader.js';
import { fbxTooOldMessage, prepareFbx } from '../loading/fbx-precheck.js';
import { TETRA, fbxAscii, fbxBinary } from '../../tests/fixtures/model-fixtures.js';
import { UserFacingError } from '../base/user-facing-error.js';

const userFacing = (message) => (error) => error instanceof UserFacingError && error.message === message;

const bufferOf = (view) => view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength);
const meshOf = (scene) => { let found = null; scene.traverse((o) => { found ??= o.isMesh ? o : null; }); return found; };

test('a colour layer said IndexToDirect without its index list is read as Direct', () => {
  // Twelve corners (4 triangles × 3), one RGBA colour each: red, green, blue, grey in turn.
  const colours = Array.from({ length: 12 }, (_, i) => [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1], [0.5, 0.5, 0.5, 1]][i % 4]).flat();
  const original = bufferOf(fbxBinary(TETRA, { colours }));
  assert.throws(() => new FBXLoader().parse(original, ''), TypeError, 'the library alone fails on the file');
  const mesh = meshOf(new FBXLoader().parse(prepareFbx(original), ''));
  assert.equal(mesh.geometry.getAttribute('position').count, 12);
  assert.ok(mesh.geometry.getAttribute('color'), 'the colours are kept');
  assert.throws(() => new FBXLoader().parse(original, ''), TypeError, 'the repair works on a copy');

  const plain = bufferOf(fbxBinary(TETRA));
  assert.equal(prepareFbx(plain), plain, 'a file without the defect is passed on as it is');
  assert.equal(meshOf(new FBXLoader().parse(prepareFbx(plain), '')).geometry.getAttribute('position').count, 12);
});

test('files before FBX 7.0 are refused in Russian, binary and ASCII alike', () => {
  const cases = [
    [bufferOf(fbxBinary(TETRA, { version: 6100 })), 6100],
    [bufferOf(new TextEncoder().encode(fbxAscii().replace('FBXVersion: 7400', 'FBXVersion: 6100'))), 6100],
  ];
  for (const [bytes, version] of cases) {
    assert.throws(() => prepareFbx(bytes), userFacing(fbxTooOldMessage(version)));
  }
  assert.match(fbxTooOldMessage(6100), /^Файл FBX версии 6\.1 старше 7\.0/);
  const ascii = bufferOf(new TextEncoder().encode(fbxAscii()));
  assert.equal(prepareFbx(ascii), ascii);
});
