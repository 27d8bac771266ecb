import { test } from 'node:test';
import assert from 'node:assert/strict';
import { POINT_CLOUD_EMPTY_MESSAGE, parsePointCloud } from '../loading/point-cloud-parser.js';

const cloudOf = (text, name) => parsePointCloud(text, name).children[0];
const positions = (cloud) => Array.from(cloud.geometry.getAttribute('position').array);
const colours = (cloud) => cloud.geometry.getAttribute('color') && Array.from(cloud.geometry.getAttribute('color').array);

test('point layouts, separators and skipped lines', () => {
  const cases = [
    ['X Y Z', '1 2 3\n4 5 6', null],
    ['X Y Z R G B (0–255)', '1 2 3 255 0 0\n4 5 6 0 255 0', [1, 0, 0, 0, 1, 0]],
    ['X Y Z I R G B', '1 2 3 -1200 255 0 0\n4 5 6 300 0 0 255', [1, 0, 0, 0, 0, 1]],
    ['commas and semicolons', '1,2,3,0.5,0.5,0.5\n4;5;6;1;1;1', [0.5, 0.5, 0.5, 1, 1, 1]],
    ['PTS count line and comments', '2\n# x y z\n// scanner\n\n1 2 3\n 4\t5   6 ', null],
    ['lines with unreadable coordinates are skipped', '1 2 3\nx y z\n1 2\n4 5 6\n7 nan 9', null],
    ['X Y Z I (intensity only)', '1 2 3 -5\n4 5 6 7', null],
  ];
  for (const [label, text, expected] of cases) {
    const cloud = cloudOf(text);
    assert.deepEqual(positions(cloud), [1, 2, 3, 4, 5, 6], label);
    if (expected === null) assert.equal(colours(cloud), undefined, label);
    else colours(cloud).forEach((v, k) => assert.ok(Math.abs(v - expected[k]) < 1e-6, `${label}: ${colours(cloud)}`));
    assert.equal(cloud.material.vertexColors, expected !== null, label);
    assert.equal(cloud.material.color.getHexString(), expected ? 'ffffff' : '5ec8ff', label);
  }
});

test('colours are shown only when every point has a valid one', () => {
  const cases = [
    ['normals in −1…1 are invalid colours', '0 0 0 -0.5 0.2 0.9\n1 1 1 0.1 -1 0'],
    ['one colour above 255', '0 0 0 10 10 10\n1 1 1 300 0 0'],
    ['one point without colour', '0 0 0 10 10 10\n1 1 1'],
  ];
  for (const [label, text] of cases) assert.equal(colours(cloudOf(text)), undefined, label);
});

test('0–255 colours are recognised once for the whole file, so dark points stay dark', () => {
  const c = colours(cloudOf('0 0 0 1 0 1\n1 1 1 255 128 0'));
  assert.ok(Math.abs(c[0] - 1 / 255) < 1e-6 && c[1] === 0 && Math.abs(c[2] - 1 / 255) < 1e-6, String(c));
  assert.deepEqual(colours(cloudOf('0 0 0 1 0 1\n1 1 1 0.5 0.5 0.5')).slice(0, 3), [1, 0, 1]);
});

test('names and failures', () => {
  const group = parsePointCloud('1 2 3', 'scan.xyz');
  assert.equal(group.name, 'scan.xyz');
  assert.equal(group.children[0].name, 'scan.xyz');
  assert.equal(group.children[0].material.size, 2.5);
  assert.equal(group.children[0].material.sizeAttenuation, false);
  for (const text of ['', '# nothing\n', '19\n', 'a b c\n1 2']) {
    assert.throws(() => parsePointCloud(text), { message: POINT_CLOUD_EMPTY_MESSAGE }, JSON.stringify(text));
  }
});
