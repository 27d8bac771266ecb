// The kernel's BVH through WebAssembly: answers equal a plain JavaScript brute force in
// the same double arithmetic, clipping, thickness and soup records, and the handling of
// kernel memory (growth, dispose).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { KERNEL_CRASH_TEXT, KERNEL_OUT_OF_MEMORY_TEXT } from '../kernel/kernel-instance.js';
import { getKernel } from '../kernel/loader.js';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { BVH_DISPOSED_TEXT, TriangleBvh, buildTriangleSoup } from '../kernel/triangle-bvh.js';

before(() => loadKernelInNode());

const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

function quadAtZ(z) {
  return [-1, -1, z, 1, -1, z, 1, 1, z, -1, -1, z, 1, 1, z, -1, 1, z];
}

function randomSoup(count, seed) {
  let s = seed;
  const rnd = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const soup = new Float32Array(count * 9);
  for (let t = 0; t < count; t += 1) {
    const x = rnd(), y = rnd(), z = rnd();
    for (let c = 0; c < 3; c += 1) {
      soup.set([x + (rnd() - 0.5) * 0.2, y + (rnd() - 0.5) * 0.2, z + (rnd() - 0.5) * 0.2], t * 9 + c * 3);
    }
  }
  return { soup, rnd };
}

// Moller-Trumbore over every triangle, the kernel's arithmetic order.
function bruteRaycast(soup, o, d, best) {
  let hit = -1;
  for (let t = 0; t < soup.length / 9; t += 1) {
    const v = soup.subarray(t * 9, t * 9 + 9);
    const e1x = v[3] - v[0], e1y = v[4] - v[1], e1z = v[5] - v[2];
    const e2x = v[6] - v[0], e2y = v[7] - v[1], e2z = v[8] - v[2];
    const px = d[1] * e2z - d[2] * e2y, py = d[2] * e2x - d[0] * e2z, pz = d[0] * e2y - d[1] * e2x;
    const det = e1x * px + e1y * py + e1z * pz;
    if (Math.abs(det) < 1e-12) continue;
    const sx = o[0] - v[0], sy = o[1] - v[1], sz = o[2] - v[2];
    const u = (sx * px + sy * py + sz * pz) / det;
    if (u < -1e-6 || u > 1 + 1e-6) continue;
    const qx = sy * e1z - sz * e1y, qy = sz * e1x - sx * e1z, qz = sx * e1y - sy * e1x;
    const w = (d[0] * qx + d[1] * qy + d[2] * qz) / det;
    if (w < -1e-6 || u + w > 1 + 1e-6) continue;
    const dist = (e2x * qx + e2y * qy + e2z * qz) / det;
    if (dist > 1e-7 && dist < best) {
      best = dist;
      hit = t;
    }
  }
  return { distance: hit >= 0 ? best : -1, triangle: hit };
}

test('ray casts through WebAssembly equal the brute force exactly', () => {
  const { soup, rnd } = randomSoup(2000, 3);
  const bvh = new TriangleBvh(soup);
  let hits = 0;
  for (let i = 0; i < 300; i += 1) {
    const o = [rnd(), rnd(), rnd()];
    const d = i % 3 === 0 ? [0, 0, rnd() < 0.5 ? -1 : 1] : [rnd() - 0.5, rnd() - 0.5, rnd() - 0.5];
    const want = bruteRaycast(soup, o, d, Infinity);
    assert.equal(bvh.raycastDist(...o, ...d, Infinity), want.distance);
    const hit = bvh.raycastFirst({ x: o[0], y: o[1], z: o[2] }, { x: d[0], y: d[1], z: d[2] });
    assert.equal(hit?.triangle ?? -1, want.triangle);
    if (hit) hits += 1;
  }
  assert.ok(hits > 100, `only ${hits} hits`);
  bvh.dispose();
});

test('a hit behind a clipping plane gives the next surface, with its normal against the ray', () => {
  const bvh = new TriangleBvh([...quadAtZ(0), ...quadAtZ(-1)]);
  const origin = { x: 0.2, y: 0.3, z: 5 };
  const down = { x: 0, y: 0, z: -1 };
  assert.equal(bvh.raycastFirst(origin, down).distance, 5);
  const keepBelow = { normal: { x: 0, y: 0, z: -1 }, constant: -0.5 };
  const hit = bvh.raycastFirst(origin, down, Infinity, [keepBelow]);
  assert.deepEqual(hit, { point: { x: 0.2, y: 0.3, z: -1 }, distance: 6, normal: { x: 0, y: 0, z: 1 }, triangle: hit.triangle });
  assert.ok(hit.triangle >= 2);
  // More planes than the scratch area holds go through allocated memory.
  const many = Array.from({ length: 40 }, () => keepBelow);
  assert.equal(bvh.raycastFirst(origin, down, Infinity, many).distance, 6);
  assert.equal(bvh.raycastFirst(origin, down, 5.5, many), null);
  bvh.dispose();
});

test('mesh records become a world soup; thickness and distance on a 2 mm plate', () => {
  // A 10 x 10 x 2 box as 8 corners and 12 triangles (Uint16 index), moved up by 3.
  const corners = [0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 2, 10, 0, 2, 10, 10, 2, 0, 10, 2];
  const faces = [0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3];
  const lifted = IDENTITY.slice();
  lifted[14] = 3;
  const soup = buildTriangleSoup([
    { positions: new Float32Array(corners), indices: new Uint16Array([...faces, 0, 1, 99]), matrixWorld: lifted },
    { positions: new Float32Array(quadAtZ(-5)), indices: null, matrixWorld: IDENTITY },
  ]);
  assert.equal(soup.length, (12 + 2) * 9);  // the triangle naming vertex 99 is left out
  assert.deepEqual([...soup.subarray(0, 3)], [0, 0, 3]);
  assert.deepEqual([...soup.subarray(12 * 9)], quadAtZ(-5));

  const bvh = new TriangleBvh(soup);
  const probe = bvh.measureThicknessAt({ x: 4, y: 6, z: 5 }, { x: 0, y: 0, z: 1 }, Math.hypot(10, 10, 10));
  assert.ok(Math.abs(probe.thickness - 2) < 1e-9, `thickness ${probe.thickness}`);
  assert.ok(Math.abs(probe.oppositePoint.z - 3) < 1e-9);
  assert.equal(bvh.closestDist(4, 6, 7), 2);
  assert.equal(bvh.closestDist(0, 0, -6), 1);
  bvh.dispose();
});

test('trees survive memory growth and refuse use after dispose', () => {
  const small = new TriangleBvh(quadAtZ(0));
  const ask = () => small.raycastDist(0.1, 0.1, 1, 0, 0, -1, Infinity);
  assert.equal(ask(), 1);
  // A large tree grows the module's memory, which detaches every earlier view.
  const large = new TriangleBvh(randomSoup(400000, 5).soup);
  assert.equal(ask(), 1);
  assert.equal(small.raycastFirst({ x: 0.1, y: 0.1, z: 1 }, { x: 0, y: 0, z: -1 }).distance, 1);
  large.dispose();
  small.dispose();
  assert.throws(ask, { message: BVH_DISPOSED_TEXT });
  small.dispose();  // twice is harmless
});

test('a trap in the kernel restarts it: old trees are refused, new ones work', () => {
  const before = new TriangleBvh(quadAtZ(0));
  const k = getKernel();
  // An out-of-bounds read stands for any trap (out of memory in a build, for one).
  assert.throws(() => k.session(() => k.exports.kernel_bvh_byte_size(0xfffffff0)), { message: KERNEL_CRASH_TEXT });
  assert.throws(() => before.raycastDist(0, 0, 1, 0, 0, -1, Infinity), { message: BVH_DISPOSED_TEXT });
  before.dispose();
  const after = new TriangleBvh(quadAtZ(0));
  assert.equal(after.raycastDist(0.1, 0.1, 1, 0, 0, -1, Infinity), 1);
  after.dispose();
});

test('inputs beyond the 32-bit address space are refused, not wrapped around', () => {
  assert.throws(() => new TriangleBvh({ length: 9 * 2 ** 30 }), { message: KERNEL_OUT_OF_MEMORY_TEXT });
  const bvh = new TriangleBvh(quadAtZ(0));
  assert.equal(bvh.raycastDist(0.1, 0.1, 1, 0, 0, -1, Infinity), 1);
  bvh.dispose();
});

test('an empty tree answers nothing', () => {
  const empty = new TriangleBvh(new Float32Array(0));
  assert.equal(empty.raycastDist(0, 0, 0, 1, 0, 0, Infinity), -1);
  assert.equal(empty.raycastFirst({ x: 0, y: 0, z: 0 }, { x: 1, y: 0, z: 0 }), null);
  assert.equal(empty.closestDist(1, 2, 3), 0);
  empty.dispose();
});
