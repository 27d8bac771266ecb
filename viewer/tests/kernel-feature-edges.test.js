// Feature edges through WebAssembly against three.js EdgesGeometry: the shared case table
// (also run natively) and generated meshes, read from every kind of position storage, and the
// worker path for large meshes; the segments must be the same values in the same order, NaN
// included.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  BufferAttribute, BufferGeometry, EdgesGeometry, Float32BufferAttribute, InterleavedBuffer,
  InterleavedBufferAttribute, SphereGeometry, TorusKnotGeometry,
} from 'three';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { extractFeatureEdges, featureEdgeInputOf } from '../kernel/feature-edges.js';
import { InProcessWorker } from './in-process-worker.js';
import { createFeatureEdgeBuilder } from '../analysis/feature-edge-builder.js';
import { FEATURE_EDGE_OPERATIONS } from '../analysis/feature-edge-request.js';
import { createFeatureEdgeSource } from '../core/feature-edge-source.js';

before(() => loadKernelInNode());

const CASES = JSON.parse(readFileSync(new URL('../../kernel/tests/data/feature_edge_cases.json', import.meta.url))).cases;

function kernelEdges(geometry, angle) {
  return extractFeatureEdges(featureEdgeInputOf(geometry, angle));
}

function assertSameSegments(actual, geometry, angle, label) {
  const expected = new EdgesGeometry(geometry, angle).getAttribute('position').array;
  assert.equal(actual.length, expected.length, `${label}: ${actual.length / 6} edges, the library gives ${expected.length / 6}`);
  const a = new Uint32Array(actual.buffer, actual.byteOffset, actual.length);
  const e = new Uint32Array(expected.buffer, expected.byteOffset, expected.length);
  for (let i = 0; i < e.length; i += 1) {
    const bothNaN = Number.isNaN(actual[i]) && Number.isNaN(expected[i]);
    if (!bothNaN && a[i] !== e[i]) assert.fail(`${label}: value ${i} is ${actual[i]}, the library gives ${expected[i]}`);
  }
  return expected.length / 6;
}

function tableGeometry({ positions, indices }) {
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(positions.map((v) => (v === null ? NaN : v)), 3));
  if (indices) g.setIndex(new BufferAttribute(new Uint32Array(indices), 1));
  return g;
}

test('the shared case table: the library gives the stored segments and the kernel the same', () => {
  for (const c of CASES) {
    const geometry = tableGeometry(c);
    const library = [...new EdgesGeometry(geometry, c.angle).getAttribute('position').array].map((v) => (Number.isNaN(v) ? null : v));
    assert.deepEqual(library, c.expected, `${c.name}: the stored table no longer matches the library`);
    assertSameSegments(kernelEdges(geometry, c.angle), geometry, c.angle, c.name);
  }
});

// A height field of random steps, unindexed like an STL file: many feature and smooth edges,
// corners that meet only by their rounded keys, and a rim.
function steppedField(n, seed) {
  let s = seed;
  const random = () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  const height = [];
  for (let i = 0; i <= n; i += 1) height.push(Array.from({ length: n + 1 }, () => (random() < 0.3 ? random() * 0.4 : 0.05 * random())));
  const p = [];
  const corner = (i, j) => [i / n + 1e-6 * random(), height[i][j], j / n];
  for (let i = 0; i < n; i += 1) {
    for (let j = 0; j < n; j += 1) {
      p.push(...corner(i, j), ...corner(i + 1, j), ...corner(i + 1, j + 1));
      p.push(...corner(i, j), ...corner(i + 1, j + 1), ...corner(i, j + 1));
    }
  }
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(p, 3));
  return g;
}

function interleaved(geometry) {
  const source = geometry.getAttribute('position');
  const data = new Float32Array(source.count * 4);
  for (let i = 0; i < source.count; i += 1) data.set([source.getX(i), source.getY(i), source.getZ(i), 7], i * 4);
  const g = new BufferGeometry();
  g.setAttribute('position', new InterleavedBufferAttribute(new InterleavedBuffer(data, 4), 3, 0));
  g.setIndex(geometry.getIndex());
  return g;
}

function quantized(geometry) {
  const source = geometry.getAttribute('position');
  const data = new Int16Array(source.count * 3);
  for (let i = 0; i < data.length; i += 1) data[i] = Math.round(source.array[i] * 16000);
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(data, 3, true));
  g.setIndex(geometry.getIndex());
  return g;
}

test('generated meshes from every position storage give the library\'s segments at 26° and 38°', () => {
  const knot = new TorusKnotGeometry(1, 0.3, 64, 8);
  const rows = [
    ['indexed sphere with a seam', new SphereGeometry(1, 24, 12)],
    ['coarse torus knot, 16-bit index', knot],
    ['unindexed stepped field', steppedField(40, 7)],
    ['interleaved positions', interleaved(knot)],
    ['normalised 16-bit positions', quantized(knot)],
  ];
  for (const [label, geometry] of rows) {
    for (const angle of [26, 38]) {
      const edges = assertSameSegments(kernelEdges(geometry, angle), geometry, angle, `${label} at ${angle}°`);
      assert.ok(edges > 0 || label.includes('sphere'), `${label}: expected some edges`);
    }
  }
});

test('a geometry without positions has no input', () => {
  assert.equal(featureEdgeInputOf(new BufferGeometry(), 26), null);
});

test('a large mesh gets the library\'s segments from the worker; a failing worker leaves the work to this thread', async () => {
  const geometry = new TorusKnotGeometry(10, 3, 64, 8);
  const workers = [];
  for (const crash of [false, true]) {
    const builder = createFeatureEdgeBuilder({ createWorker: () => workers[workers.push(new InProcessWorker(FEATURE_EDGE_OPERATIONS, { crashes: crash })) - 1] });
    const featureEdgesOf = createFeatureEdgeSource({ builder, offThreadTriangles: 1 });
    const edges = assertSameSegments(await featureEdgesOf(geometry, 26), geometry, 26, crash ? 'after a crash' : 'from the worker');
    assert.ok(edges > 0);
  }
  assert.deepEqual(workers.map((w) => w.sent.length), [1, 1]);
  // Below the size the builder is not asked.
  const small = createFeatureEdgeSource({ builder: { extract: () => assert.fail('asked the worker') } });
  assertSameSegments(await small(geometry, 26), geometry, 26, 'small mesh');
});
