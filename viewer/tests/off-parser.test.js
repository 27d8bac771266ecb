import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  OFF_EMPTY_MESSAGE, OFF_NO_COUNTS_MESSAGE, OFF_NO_VERTICES_MESSAGE, parseOff,
} from '../loading/off-parser.js';
import { loadKernelInNode } from '../kernel/node-wasm.js';

before(() => loadKernelInNode());

const TETRA = ['0 0 0', '1 0 0', '0 1 0', '0 0 1'];
const TETRA_FACES = ['3 0 1 2', '3 0 1 3', '3 0 2 3', '3 1 2 3'];
const off = (...lines) => lines.join('\n');
const only = (text) => parseOff(text).children[0];
const triangles = (object) => object.geometry.getAttribute('position').count / 3;
const colours = (object) => Array.from(object.geometry.getAttribute('color').array);

test('header forms: counts inline, on the next line, or with no header at all', () => {
  const cases = [
    ['OFF 4 4 6', off('OFF 4 4 6', ...TETRA, ...TETRA_FACES)],
    ['OFF then counts', off('OFF', '4 4 6', ...TETRA, ...TETRA_FACES)],
    ['no header', off('4 4 6', ...TETRA, ...TETRA_FACES)],
    ['comments and blank lines', off('# made by hand', 'OFF # kind', '', '4 4 6 # counts', ...TETRA, '  ', ...TETRA_FACES)],
    ['CRLF and lower case', off('off', '4 4 6', ...TETRA, ...TETRA_FACES).replace(/\n/g, '\r\n')],
    ['STOFF prefix', off('STOFF', '4 4 6', ...TETRA.map((v) => `${v} 0.5 0.5`), ...TETRA_FACES)],
  ];
  for (const [label, text] of cases) {
    const group = parseOff(text);
    assert.equal(group.name, 'OFF Model', label);
    assert.equal(group.children[0].name, 'OFF Mesh', label);
    assert.equal(triangles(group.children[0]), 4, label);
  }
  assert.equal(triangles(only(off('OFF 8 6 0', ...TETRA, '0 0 2', '2 0 0', '0 2 0', '2 2 2', '4 0 1 2 3'))), 2,
    'a quad fans into two triangles');
});

test('header errors', () => {
  const cases = [['', OFF_EMPTY_MESSAGE], ['# only a comment\n\n', OFF_EMPTY_MESSAGE], ['OFF', OFF_NO_COUNTS_MESSAGE],
    ['OFF\n0 0 0', OFF_NO_VERTICES_MESSAGE], ['OFF x y z', OFF_NO_VERTICES_MESSAGE], ['garbage', OFF_NO_VERTICES_MESSAGE]];
  for (const [text, message] of cases) assert.throws(() => parseOff(text), { message }, JSON.stringify(text));
});

test('COFF vertex colours and face colours', () => {
  const red = only(off('COFF', '3 1 0', '0 0 0 255 0 0 255', '1 0 0 255 0 0 255', '0 1 0 255 0 0 255', '3 0 1 2'));
  assert.deepEqual(colours(red), [1, 0, 0, 1, 0, 0, 1, 0, 0]);
  assert.equal(red.material.vertexColors, true);
  const blue = only(off('OFF', '3 1 0', '0 0 0', '1 0 0', '0 1 0', '3 0 1 2 0 0 1'));
  assert.deepEqual(colours(blue), [0, 0, 1, 0, 0, 1, 0, 0, 1]);
  const plain = only(off('OFF', ...['3 1 0', '0 0 0', '1 0 0', '0 1 0', '3 0 1 2']));
  assert.equal(plain.geometry.getAttribute('color'), undefined);
  assert.equal(plain.material.vertexColors, false);
  assert.equal(plain.material.color.getHexString(), 'b8c4d4');
});

test('0–255 colours are recognised once for the whole file, so dark colours stay dark', () => {
  const mesh = only(off('COFF', '3 1 0', '0 0 0 1 1 1', '1 0 0 200 100 0', '0 1 0 0 0 0', '3 0 1 2'));
  const c = colours(mesh);
  assert.ok(Math.abs(c[0] - 1 / 255) < 1e-6, `the 1 1 1 vertex of a 0–255 file is near black, got ${c[0]}`);
  assert.ok(Math.abs(c[3] - 200 / 255) < 1e-6);
  const unit = only(off('COFF', '3 1 0', '0 0 0 0.5 0.25 1', '1 0 0 0 0 0', '0 1 0 1 1 1', '3 0 1 2'));
  assert.deepEqual(colours(unit).slice(0, 3), [0.5, 0.25, 1]);
  const faceAndVertex = only(off('COFF', '3 1 0', '0 0 0 1 0 0', '1 0 0 1 0 0', '0 1 0 1 0 0', '3 0 1 2 255 255 255'));
  assert.ok(colours(faceAndVertex).every((v) => v === 1), 'the face colour is 0–255 and the vertex colours too');
});

test('normals from NOFF are kept; a file without faces is a point set', () => {
  const mesh = only(off('NOFF', '3 1 0', '0 0 0 0 0 -1', '1 0 0 0 0 -1', '0 1 0 0 0 -1', '3 0 1 2'));
  assert.deepEqual(Array.from(mesh.geometry.getAttribute('normal').array), [0, 0, -1, 0, 0, -1, 0, 0, -1]);
  const points = only(off('COFF', '2 0 0', '0 0 0 255 0 0', '1 1 1'));
  assert.equal(points.isPoints, true);
  assert.equal(points.name, 'OFF Points');
  assert.deepEqual(colours(points), [1, 0, 0, 0.75, 0.75, 0.75], 'a vertex without colour is 0.75 grey');
  assert.equal(points.material.size, 2.5);
  assert.equal(points.material.sizeAttenuation, false);
});

test('truncated files and lying headers give only what the file holds', () => {
  const truncated = only(off('OFF', '8 6 0', '0 0 0', '1 0 0', '0 1'));
  assert.equal(truncated.isPoints, true);
  assert.deepEqual(Array.from(truncated.geometry.getAttribute('position').array), [0, 0, 0, 1, 0, 0, 0, 1, 0]);
  const huge = only(off('OFF', '2000000000 2000000000 0', '0 0 0', '1 0 0', '0 1 0'));
  assert.equal(huge.geometry.getAttribute('position').count, 3);
  const badIndices = only(off('OFF', '3 4 0', '0 0 0', '1 0 0', '0 1 0', '3 0 1 7', '3 0 -1 2', '5 0 1 2', '3 0 1 2'));
  assert.equal(triangles(badIndices), 1, 'faces with indices outside the vertices, or too few numbers, are skipped');
  assert.ok(Array.from(badIndices.geometry.getAttribute('position').array).every(Number.isFinite));
});
