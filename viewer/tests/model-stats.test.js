// The statistics pass and the background area/volume sums through the WebAssembly kernel.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  BoxGeometry, BufferAttribute, BufferGeometry, Float32BufferAttribute, Group, Line, LineSegments, Mesh,
  MeshStandardMaterial, Points, Texture,
} from 'three';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { exactMeshStats, sumAreaVolume } from '../kernel/mesh-stats.js';
import { computeModelStats } from '../analysis/model-stats.js';
import { collectAreaVolumeChunks } from '../analysis/area-volume-chunks.js';
import { AREA_VOLUME_OP, STATS_OPERATIONS } from '../analysis/stats-request.js';
import { answerJob } from '../base/worker-job-answers.js';

before(() => loadKernelInNode());

const near = (actual, expected, label, tolerance = 1e-9) => {
  assert.ok(Math.abs(actual - expected) <= tolerance * Math.max(1, Math.abs(expected)), `${label}: ${actual} ≠ ${expected}`);
};

const SHARED_CASES = JSON.parse(readFileSync(new URL('../../kernel/tests/data/stats_cases.json', import.meta.url)))
  .cases;

test('WebAssembly gives the counts, sums and boxes of the table the native tests use', () => {
  for (const c of SHARED_CASES) {
    const meshes = c.meshes.map((m) => ({ positions: m.positions, indices: m.indices, matrix: m.matrix }));
    const exact = exactMeshStats(c.diagonal, meshes);
    const background = sumAreaVolume(c.meshes.map((m) => ({ positions: new Float32Array(m.positions), index: m.indices, matrix: m.matrix })));
    const e = c.expect;
    for (const key of ['vertices', 'edges', 'openEdges', 'nonManifoldEdges']) assert.equal(exact[key], e[key], `${c.name}: ${key}`);
    assert.equal(exact.surfaceArea, background.surfaceArea, `${c.name}: both passes sum alike`);
    assert.equal(exact.signedVolume, background.signedVolume, `${c.name}: both passes sum alike`);
    if ('area' in e) near(background.surfaceArea, e.area, `${c.name}: area`);
    if ('signedVolume' in e) near(background.signedVolume, e.signedVolume, `${c.name}: signed volume`);
    if (e.boxMin) assert.deepEqual(exact.box, { min: e.boxMin, max: e.boxMax }, c.name);
  }
});

/** A root holding the given objects, placed like a shown model (its matrices updated). */
function rootOf(...objects) {
  const root = new Group();
  root.add(...objects);
  return root;
}

/** The last reply the stats worker posts for one area and volume job. */
async function answerStatsJob(request) {
  let reply;
  await answerJob(STATS_OPERATIONS, { op: AREA_VOLUME_OP, ...request }, (message) => { reply = message; });
  return reply;
}

/** Area and volume as the stats worker computes them for the same root. */
async function backgroundAreaVolume(root) {
  const { chunks } = collectAreaVolumeChunks(root);
  const { id, result } = await answerStatsJob({ id: 7, chunks });
  return { id, ...result };
}

function boxMesh(w, h, d) {
  return new Mesh(new BoxGeometry(w, h, d), new MeshStandardMaterial());
}

test('a closed box of 12 triangles is watertight with its exact volume in both passes', async () => {
  const mesh = boxMesh(2, 3, 4);
  mesh.position.set(5, 1, -2);
  const root = rootOf(mesh);
  const stats = computeModelStats(root);
  assert.equal(stats.triangles, 12);
  assert.equal(stats.vertices, 24, 'positions are counted, not welded');
  assert.deepEqual([stats.isWatertight, stats.openEdges, stats.nonManifoldEdges], [true, 0, 0]);
  near(stats.volume, 24, 'volume');
  near(stats.surfaceArea, 52, 'area');
  assert.deepEqual([stats.min, stats.max], [[4, -0.5, -4], [6, 2.5, 0]]);
  assert.deepEqual(stats.center, [5, 1, -2]);
  near(stats.diagonal, Math.hypot(2, 3, 4), 'diagonal');
  assert.equal(stats.statsComputing, false);
  const reply = await backgroundAreaVolume(root);
  assert.equal(reply.id, 7);
  near(reply.volume, 24, 'background volume');
  near(reply.surfaceArea, 52, 'background area');
});

test('open and non-manifold shells are not watertight', () => {
  const open = new BoxGeometry(2, 2, 2);
  open.setIndex(Array.from(open.index.array).slice(3));
  const openStats = computeModelStats(rootOf(new Mesh(open)));
  assert.deepEqual([openStats.triangles, openStats.isWatertight, openStats.openEdges, openStats.nonManifoldEdges], [11, false, 3, 0]);

  // Two triangles sharing one edge of a third: a fin, three uses of that edge.
  const fin = new BufferGeometry();
  fin.setAttribute('position', new Float32BufferAttribute([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0], 3));
  fin.setIndex([0, 1, 2, 0, 1, 3, 0, 1, 4]);
  const finStats = computeModelStats(rootOf(new Mesh(fin)));
  assert.deepEqual([finStats.isWatertight, finStats.openEdges, finStats.nonManifoldEdges], [false, 6, 1]);
});

test('a mirrored world transform still gives a positive volume in both passes', async () => {
  const mesh = boxMesh(1, 2, 3);
  mesh.scale.set(-2, 1, 1);
  const root = rootOf(mesh);
  const stats = computeModelStats(root);
  assert.ok(mesh.matrixWorld.determinant() < 0, 'the fixture mirrors');
  near(stats.volume, 12, 'exact volume');
  assert.equal(stats.isWatertight, true);
  const { chunks } = collectAreaVolumeChunks(root);
  assert.ok(sumAreaVolume(chunks).signedVolume > 0, 'the signed sum itself is positive');
  near((await backgroundAreaVolume(rootOf(mesh.clone()))).volume, 12, 'background volume');
});

test('triangles with an index beyond the positions count only in the triangle total', async () => {
  const geometry = new BoxGeometry(2, 2, 2);
  const index = Array.from(geometry.index.array);
  geometry.setIndex([...index, 0, 1, 500, 700, 2, 3]);
  const root = rootOf(new Mesh(geometry));
  const stats = computeModelStats(root);
  assert.equal(stats.triangles, 14);
  assert.deepEqual([stats.isWatertight, stats.openEdges, stats.nonManifoldEdges], [true, 0, 0]);
  near(stats.volume, 8, 'volume');
  near(stats.surfaceArea, 24, 'area');
  const reply = await backgroundAreaVolume(root);
  near(reply.volume, 8, 'background volume');
  near(reply.surfaceArea, 24, 'background area');
});

test('empty, point-only and line-only scenes have counts and boxes but no topology', () => {
  const empty = computeModelStats(rootOf(new Group()));
  assert.deepEqual(
    [empty.vertices, empty.triangles, empty.lines, empty.points, empty.meshes, empty.diagonal, empty.min, empty.max],
    [0, 0, 0, 0, 0, 0, [0, 0, 0], [0, 0, 0]],
  );
  assert.deepEqual([empty.isWatertight, empty.openEdges, empty.nonManifoldEdges, empty.statsComputing], [null, null, null, false]);

  const cloud = new Points(new BufferGeometry().setAttribute('position', new Float32BufferAttribute([0, 0, 0, 1, 2, 3, -1, 0, 1], 3)));
  cloud.position.set(10, 0, 0);
  const points = computeModelStats(rootOf(cloud));
  assert.deepEqual([points.points, points.vertices, points.triangles, points.meshes], [3, 3, 0, 0]);
  assert.deepEqual([points.min, points.max], [[9, 0, 0], [11, 2, 3]]);
  assert.equal(points.isWatertight, null);

  const positions = () => new BufferGeometry().setAttribute('position', new Float32BufferAttribute(new Array(15).fill(0).map((_, i) => i), 3));
  const lines = computeModelStats(rootOf(new Line(positions()), new LineSegments(positions())));
  assert.deepEqual([lines.lines, lines.vertices, lines.triangles], [4 + 2, 10, 0]);
  assert.equal(lines.openEdges, null);
});

test('only visible objects count; materials and textures are counted once each', () => {
  const texture = new Texture();
  const shared = new MeshStandardMaterial({ map: texture, normalMap: texture, roughnessMap: new Texture() });
  const a = new Mesh(new BoxGeometry(1, 1, 1), shared);
  const b = new Mesh(new BoxGeometry(1, 1, 1), [shared, new MeshStandardMaterial()]);
  b.position.x = 3;
  const hiddenParent = new Group();
  hiddenParent.visible = false;
  hiddenParent.add(new Mesh(new BoxGeometry(50, 50, 50), new MeshStandardMaterial()));
  const stats = computeModelStats(rootOf(a, b, hiddenParent));
  assert.deepEqual([stats.meshes, stats.triangles, stats.materials, stats.textures], [2, 24, 2, 2]);
  assert.deepEqual([stats.min, stats.max], [[-0.5, -0.5, -0.5], [3.5, 0.5, 0.5]]);
  near(stats.volume, 2, 'two unit cubes');
});

test('the exact box replaces the transformed geometry boxes unless points or lines are shown', () => {
  // A diamond turned 45° about Y: its geometry box, turned, is wider than its corners.
  const diamond = new BufferGeometry();
  diamond.setAttribute('position', new Float32BufferAttribute([1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, -1, 0, 1, 0], 3));
  diamond.setIndex([0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4]);
  const mesh = new Mesh(diamond);
  mesh.rotation.y = Math.PI / 4;
  const exact = computeModelStats(rootOf(mesh));
  near(exact.sizeX, Math.SQRT2, 'exact width');
  const withPoints = computeModelStats(rootOf(mesh.clone(), new Points(new BufferGeometry().setAttribute('position', new Float32BufferAttribute([0, 0, 0], 3)))));
  near(withPoints.sizeX, 2 * Math.SQRT2, 'box of the turned geometry box');
});

/** n separate triangles, non-indexed. */
function triangleSoupMesh(n) {
  const positions = new Float32Array(n * 9);
  for (let t = 0; t < n; t += 1) positions.set([t, 0, 0, t + 1, 0, 0, t, 1, 0], t * 9);
  return new Mesh(new BufferGeometry().setAttribute('position', new BufferAttribute(positions, 3)));
}

test('above 40000 triangles only counts and extents are computed at once', () => {
  const cases = [[40000, false, false], [40001, true, false], [250000, true, false], [250001, true, true]];
  for (const [n, computing, skipped] of cases) {
    const stats = computeModelStats(rootOf(triangleSoupMesh(n)));
    assert.equal(stats.triangles, n);
    assert.equal(stats.statsComputing, computing, `${n}: computing`);
    assert.equal(stats.topologySkipped, skipped, `${n}: topology skipped`);
    if (computing) {
      assert.deepEqual([stats.surfaceArea, stats.volume, stats.isWatertight, stats.openEdges], [0, 0, null, null]);
    } else {
      near(stats.surfaceArea, n / 2, `${n}: area`, 1e-6);
    }
  }
});

test('chunks copy the positions, keep an index of 3 or more entries and list each buffer once', () => {
  const indexed = new Mesh(new BoxGeometry(1, 1, 1));
  const tiny = new BufferGeometry().setAttribute('position', new Float32BufferAttribute([0, 0, 0, 1, 0, 0], 3));
  const shortIndex = new BufferGeometry().setAttribute('position', new Float32BufferAttribute(new Array(9).fill(1), 3));
  shortIndex.setIndex([0, 1]);
  const { chunks, transfer } = collectAreaVolumeChunks(rootOf(indexed, new Mesh(tiny), new Mesh(shortIndex)));
  assert.equal(chunks.length, 2, 'a mesh of 2 positions is not sent');
  assert.notEqual(chunks[0].positions.buffer, indexed.geometry.getAttribute('position').array.buffer);
  assert.ok(chunks[0].index instanceof Uint32Array);
  assert.equal(chunks[1].index, null);
  assert.deepEqual(transfer, [chunks[0].positions.buffer, chunks[0].index.buffer, chunks[1].positions.buffer]);
});

test('the worker skips chunks shorter than one triangle and answers failures with an error', async () => {
  const reply = await answerStatsJob({ id: 3, chunks: [{ positions: new Float32Array(6), index: null, matrix: new Array(16).fill(0) }] });
  assert.deepEqual(reply, { id: 3, type: 'done', result: { surfaceArea: 0, volume: 0 } });
  const failed = await answerStatsJob({ id: 4, chunks: [{ positions: new Float32Array(9), index: null, matrix: null }] });
  assert.equal(failed.id, 4);
  assert.equal(failed.type, 'error');
  assert.equal(typeof failed.error, 'string');
});
