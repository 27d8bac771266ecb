// The kernel's binary STL parse against the JavaScript one: the same positions, normals and
// running sums bit for bit, on facets full of the cases that tell arithmetic apart (zero,
// off-unit and non-finite normals, negative zeros, overflowing and not-a-number coordinates,
// degenerate facets), parsed in uneven runs.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { parseStlFacetsInKernel } from '../kernel/stl-facets.js';
import { parseStlFacetsHere } from '../loading/stl/binary-stl.js';

before(() => loadKernelInNode());

function randomFacets(count, seed) {
  let state = seed;
  const random = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const special = [0, -0, NaN, Infinity, -Infinity, 1e30, -1e-30, 0.5, 1];
  const value = () => (random() < 0.08 ? special[Math.floor(random() * special.length)] : (random() - 0.5) * 200);
  const bytes = new Uint8Array(count * 50);
  const view = new DataView(bytes.buffer);
  for (let f = 0; f < count; f += 1) {
    const at = f * 50;
    const kind = random();
    let normal;
    if (kind < 0.2) normal = [0, 0, 0];
    else if (kind < 0.3) normal = [value(), value(), value()];
    else {
      const n = [random() - 0.5, random() - 0.5, random() - 0.5];
      const length = Math.hypot(...n) / (kind < 0.4 ? 1.3 : 1);
      normal = n.map((x) => x / length);
    }
    normal.forEach((x, a) => view.setFloat32(at + 4 * a, x, true));
    const degenerate = random() < 0.05;
    for (let k = 0; k < 9; k += 1) view.setFloat32(at + 12 + 4 * k, degenerate && k >= 3 ? view.getFloat32(at + 12 + 4 * (k % 3), true) : value(), true);
  }
  return bytes;
}

const freshSums = () => ({ min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity], area: 0, volume: 0, fixedNormals: 0, flippedNormals: 0 });

function parseInRuns(parse, bytes, count, runs) {
  const positions = new Float32Array(count * 9);
  const normals = new Int8Array(count * 9);
  const sums = freshSums();
  for (let f = 0, i = 0; f < count; i += 1) {
    const take = Math.min(runs[i % runs.length], count - f);
    parse(bytes.subarray(f * 50, (f + take) * 50), take, positions, normals, f, sums);
    f += take;
  }
  return { positions, normals, sums };
}

const sameNumbers = (a, b) => a.length === b.length && a.every((x, i) => Object.is(x, b[i]));

test('kernel and JavaScript parse give the same arrays and sums, whatever the facets and runs', () => {
  const count = 4000;
  for (const seed of [1, 2, 3]) {
    const bytes = randomFacets(count, seed);
    const here = parseInRuns(parseStlFacetsHere, bytes, count, [count]);
    for (const runs of [[count], [1, 7, 600], [333]]) {
      const kernel = parseInRuns(parseStlFacetsInKernel, bytes, count, runs);
      assert.deepEqual(new Uint8Array(kernel.positions.buffer), new Uint8Array(here.positions.buffer), `seed ${seed} positions`);
      assert.deepEqual(kernel.normals, here.normals, `seed ${seed} normals`);
      const numbers = (s) => [...s.min, ...s.max, s.area, s.volume, s.fixedNormals];
      assert.ok(sameNumbers(numbers(kernel.sums), numbers(here.sums)), `seed ${seed}, runs ${runs}: ${numbers(kernel.sums)} / ${numbers(here.sums)}`);
      assert.equal(kernel.sums.flippedNormals, here.sums.flippedNormals, `seed ${seed}, runs ${runs}: normals against the winding`);
    }
    assert.ok(here.sums.fixedNormals > count / 5, 'the cases replace many normals');
    assert.ok(here.sums.flippedNormals > count / 10, 'and keep many that point against the winding');
  }
  // Ordinary coordinates give finite sums, and both agree on those too.
  const clean = new Uint8Array(500 * 50);
  const view = new DataView(clean.buffer);
  for (let f = 0; f < 500; f += 1) {
    for (let k = 0; k < 9; k += 1) view.setFloat32(f * 50 + 12 + 4 * k, (((f * 9 + k) * 7919) % 1000) / 10 - 50, true);
  }
  const here = parseInRuns(parseStlFacetsHere, clean, 500, [500]).sums;
  const kernel = parseInRuns(parseStlFacetsInKernel, clean, 500, [37]).sums;
  assert.ok(Number.isFinite(here.area) && here.area > 0 && here.fixedNormals === 500);
  assert.ok(sameNumbers([here.area, here.volume, ...here.min], [kernel.area, kernel.volume, ...kernel.min]));
});
