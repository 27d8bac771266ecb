import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ALL_EXTENSIONS, BROWSER_ACCEPT, FORMATS, OPEN_DIALOG_FILTERS, badgeClasses, badgeText, findFormat, isKnownExtension,
} from '../loading/format-registry.js';
import { convertLength, unitFactor } from '../base/units.js';

test('lookups ignore case and one leading dot', () => {
  for (const ext of ['gltf', 'GLTF', 'Gltf', '.gltf', '.GlTf']) {
    assert.equal(findFormat(ext)?.ext, 'gltf', ext);
    assert.equal(isKnownExtension(ext), true, ext);
  }
  for (const ext of ['..gltf', 'gltf.', 'model', '', null, undefined, 42]) {
    assert.equal(findFormat(ext), null, String(ext));
    assert.equal(isKnownExtension(ext), false, String(ext));
  }
  assert.equal(badgeText('gltf'), 'GLTF');
  assert.equal(badgeText('.foo'), 'FOO');
  assert.equal(badgeText(''), '3D');
});

test('the table holds 38 distinct records in order, with the conventional units and axes', () => {
  assert.equal(FORMATS.length, 38);
  assert.equal(new Set(ALL_EXTENSIONS).size, 38);
  assert.deepEqual([ALL_EXTENSIONS[0], ALL_EXTENSIONS[8], ALL_EXTENSIONS[37]], ['step', 'stl', 'v3dproj']);
  const units = Object.fromEntries(FORMATS.map((f) => [f.ext, f.defaultSourceUnit]));
  assert.deepEqual(
    ['obj', 'fbx', 'dae', '3ds', 'vox', 'vtk', 'xyz', 'pts', 'pcd', 'stl'].map((ext) => units[ext]),
    ['m', 'cm', 'cm', 'cm', 'mm', 'mm', 'm', 'm', 'm', 'mm'],
  );
  for (const [a, b] of [['step', 'stp'], ['iges', 'igs'], ['brep', 'brp'], ['wrl', 'vrml']]) {
    assert.notEqual(findFormat(a), findFormat(b));
    assert.deepEqual({ ...findFormat(a), ext: '' }, { ...findFormat(b), ext: '' });
  }
  assert.deepEqual(FORMATS.filter((f) => f.requiresBlender).map((f) => f.ext), ['blend', 'abc', 'x3d']);
  assert.equal('requiresBlender' in findFormat('stl'), false);
});

test('open-dialog groups and the browser accept list', () => {
  assert.equal(OPEN_DIALOG_FILTERS.length, 7);
  const [all, cad, print, scenes, clouds, archives, studio] = OPEN_DIALOG_FILTERS;
  assert.equal(all.name, 'Все 3D и CAD модели');
  assert.deepEqual(all.extensions, ALL_EXTENSIONS);
  assert.ok(all.extensions.includes('zip') && all.extensions.includes('v3dproj'));
  assert.deepEqual(cad.extensions, ['step', 'stp', 'iges', 'igs', 'brep', 'brp', '3dm', 'dxf']);
  assert.deepEqual(print.extensions, ['stl', '3mf', 'obj', 'ply', 'off', 'amf', 'gcode']);
  assert.equal(scenes.name, '3D-сцены и анимации (FBX, GLB, glTF, DAE, 3DS, USDZ, WRL, VOX)');
  assert.equal(scenes.extensions.length, 14);
  assert.deepEqual(clouds.extensions, ['pcd', 'xyz', 'pts', 'vtk']);
  assert.deepEqual(archives.extensions, ['zip']);
  assert.deepEqual(studio.extensions, ['blend', 'abc', 'x3d', 'v3dproj']);
  // Every kind sits in exactly one of the groups after the first.
  const grouped = OPEN_DIALOG_FILTERS.slice(1).flatMap((g) => g.extensions).sort();
  assert.deepEqual(grouped, [...ALL_EXTENSIONS].sort());
  assert.ok(BROWSER_ACCEPT.startsWith('.step,.stp,'));
  assert.ok(BROWSER_ACCEPT.endsWith(',.zip,.v3dproj'));
  assert.equal(BROWSER_ACCEPT.split(',').length, 38);
  assert.ok(!BROWSER_ACCEPT.includes(' '));
});

test('badge classes follow the category, unknown extensions count as meshes', () => {
  const cases = [['STEP', 'cat-cad'], ['ply', 'cat-mesh'], ['.glb', 'cat-scene'], ['pcd', 'cat-pointcloud'],
    ['blend', 'cat-studio'], ['zip', 'cat-scene'], ['unknown', 'cat-mesh'], ['', 'cat-mesh']];
  for (const [ext, category] of cases) assert.deepEqual(badgeClasses(ext), ['fmt-badge', category], ext);
});

test('length conversion through the unit factors', () => {
  const cases = [[1, 'in', 'mm', 25.4], [2540, 'mm', 'in', 100], [3, 'm', 'cm', 300], [5, 'cm', 'mm', 50],
    [7, 'parsec', 'mm', 7]];
  for (const [value, from, to, expected] of cases) assert.ok(Math.abs(convertLength(value, from, to) - expected) < 1e-9);
  assert.equal(unitFactor('nope'), 1);
});
