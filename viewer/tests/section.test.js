// Sections: plane placement across the model box, the contour of the kernel with its drawing
// convention and units, the section's area and perimeter, and untrusted clipping records.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { Box3, BoxGeometry, BufferAttribute, BufferGeometry, CylinderGeometry, Group, Mesh, Vector3 } from 'three';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { Clipping, sanitizeClippingPatch } from '../core/clipping.js';
import { computeSectionContour, SECTION_MISSES_TEXT, sectionProjection } from '../core/section-contour.js';
import { sectionMetrics } from '../core/section-metrics.js';
import { isUserFacing } from '../base/user-facing-error.js';

before(() => loadKernelInNode());

const AXIS = { x: new Vector3(1, 0, 0), y: new Vector3(0, 1, 0), z: new Vector3(0, 0, 1) };

// A model as the viewer shows it: a root under a pivot, standing on the floor, centred in X and Z.
function model(...meshes) {
  const root = new Group().add(...meshes);
  new Group().add(root);
  root.updateWorldMatrix(true, true);
  return root;
}

// 12-triangle cube of side `size` standing on the floor (as an STL cube is shown).
function cube(size) {
  const geometry = new BoxGeometry(size, size, size).toNonIndexed();
  geometry.translate(0, size / 2, 0);
  return new Mesh(geometry);
}

function clippingOf(root) {
  const renderer = { clippingPlanes: [] };
  const helperGroup = new Group();
  const clipping = new Clipping({ renderer, helperGroup, modelBox: () => new Box3().setFromObject(root) });
  return { clipping, renderer, helperGroup };
}

const pointSet = (polyline) => new Set(polyline.pts.map(([u, v]) => `${u.toFixed(4)},${v.toFixed(4)}`));

test('a cube cut at mid-X gives one closed loop of its corners and diagonal crossings, in millimetres of the source unit', () => {
  const root = model(cube(10));
  const { clipping } = clippingOf(root);
  clipping.setState({ enabled: true, xEnabled: true, xPos: 0.5 });
  const contour = clipping.computeContour(root, 'mm');
  assert.equal(contour.polylines.length, 1);
  assert.equal(contour.polylines[0].closed, true);
  // Seen from +X: u = −z, v = y. Corners of the 10 × 10 square and the four face-diagonal crossings.
  const expected = new Set(['-5.0000,0.0000', '5.0000,0.0000', '5.0000,10.0000', '-5.0000,10.0000']);
  const got = pointSet(contour.polylines[0]);
  assert.equal(got.size, 8);
  for (const corner of expected) assert.ok(got.has(corner), `${corner} in ${[...got]}`);
  assert.deepEqual([contour.minU, contour.minV, contour.maxU, contour.maxV], [-5, 0, 5, 10]);

  const inCm = clipping.computeContour(root, 'cm');
  assert.deepEqual([inCm.minU, inCm.maxV], [-50, 100], 'a model in centimetres gives ten times its numbers');
});

test('pos 0 cuts everything away, pos 1 nothing, flip swaps the side; a missing cut is the Russian error', () => {
  const root = model(cube(10));
  const { clipping, renderer, helperGroup } = clippingOf(root);
  const corners = [new Vector3(-5, 0, -5), new Vector3(5, 10, 5)];
  const kept = (plane) => corners.filter((p) => plane.distanceToPoint(p) >= 0).length;
  const cases = [
    { pos: 0, flip: false, kept: 0 },
    { pos: 1, flip: false, kept: 2 },
    { pos: 0, flip: true, kept: 2 },
    { pos: 1, flip: true, kept: 0 },
  ];
  for (const c of cases) {
    clipping.setState({ enabled: true, yEnabled: true, xEnabled: false, yPos: c.pos, yFlip: c.flip });
    assert.equal(renderer.clippingPlanes.length, 1);
    assert.equal(kept(renderer.clippingPlanes[0]), c.kept, JSON.stringify(c));
    assert.equal(helperGroup.children.length, 1, 'one frame for one plane');
    assert.throws(() => clipping.computeContour(root, 'mm'), (e) => e.message === SECTION_MISSES_TEXT && isUserFacing(e));
  }
  clipping.setState({ enabled: false });
  assert.deepEqual(renderer.clippingPlanes, []);
  assert.equal(clipping.getActivePrimaryClipPlane(), null);
  assert.equal(helperGroup.children.length, 0);
});

test('every axis is drawn as seen looking at the cut face of the part that stays', () => {
  for (const axis of ['x', 'y', 'z']) {
    for (const flipped of [false, true]) {
      const p = sectionProjection(axis, flipped, 1);
      const u = new Vector3().setComponent(p.uAxis, p.uSign);
      const v = new Vector3().setComponent(p.vAxis, p.vSign);
      // (u, v) is a right-handed frame whose normal points at the viewer: +axis unless flipped.
      const toViewer = AXIS[axis].clone().multiplyScalar(flipped ? -1 : 1);
      assert.deepEqual(u.cross(v).toArray().map((n) => n + 0), toViewer.toArray().map((n) => n + 0), `${axis} flipped=${flipped}`);
    }
  }
  // A wedge whose section in the Z–Y plane is a right triangle with its right angle at z = 0:
  // seen from +X that corner is the rightmost point (u = −z), seen from −X the leftmost.
  const wedge = new BufferGeometry();
  const a = [-1, 0, 0], b = [-1, 0, 10], c = [-1, 10, 0], d = [1, 0, 0], e = [1, 0, 10], f = [1, 10, 0];
  wedge.setAttribute('position', new BufferAttribute(new Float32Array([
    ...a, ...c, ...b, ...d, ...e, ...f, ...a, ...b, ...e, ...a, ...e, ...d,
    ...a, ...d, ...f, ...a, ...f, ...c, ...b, ...c, ...f, ...b, ...f, ...e,
  ]), 3));
  const root = model(new Mesh(wedge));
  const { clipping } = clippingOf(root);
  for (const [flip, corner] of [[false, 'maxU'], [true, 'minU']]) {
    clipping.setState({ enabled: true, xEnabled: true, yEnabled: false, xPos: 0.5, xFlip: flip });
    const contour = clipping.computeContour(root, 'mm');
    const right = contour.polylines[0].pts.filter(([, v]) => Math.abs(v - 10) < 1e-9);
    assert.equal(right.length, 1);
    assert.ok(Math.abs(right[0][0] - contour[corner]) < 1e-9, `the tip above the right angle lies at ${corner}`);
  }
});

test('section numbers: a cube with a through-bore cut across the bore gives 20² − π·5², holes by the even-odd rule', () => {
  // Side walls of a 20 mm cube and the wall of a Ø10 bore along Y: all the mid-height cut meets.
  const outer = new CylinderGeometry(20 / Math.SQRT2, 20 / Math.SQRT2, 20, 4, 1, true).rotateY(Math.PI / 4);
  const bore = new CylinderGeometry(5, 5, 20, 256, 1, true);
  const root = model(new Mesh(outer), new Mesh(bore));
  const { clipping } = clippingOf(root);
  clipping.setState({ enabled: true, xEnabled: false, yEnabled: true, yPos: 0.5 });
  const contour = clipping.computeContour(root, 'mm');
  const m = sectionMetrics(contour);
  const want = 400 - Math.PI * 25;
  assert.ok(Math.abs(m.area - want) / want < 0.005, `area ${m.area} ≈ ${want}`);
  assert.ok(Math.abs(m.perimeter - (80 + Math.PI * 10)) < 0.05, `perimeter ${m.perimeter}`);
  assert.deepEqual([m.closedCount, m.openCount], [2, 0]);

  // Nested three deep: square 10, square 6 inside (hole), square 2 inside that (island again).
  const square = (s) => ({ closed: true, pts: [[-s, -s], [s, -s], [s, s], [-s, s]] });
  const nested = sectionMetrics({ polylines: [square(1), square(5), square(3), { closed: false, pts: [[0, 0], [3, 4]] }] });
  assert.equal(nested.area, 100 - 36 + 4);
  assert.equal(nested.openCount, 1);
  assert.equal(nested.perimeter, 8 + 40 + 24 + 5);
});

test('a clipping record from a file merges only usable fields', () => {
  assert.deepEqual(sanitizeClippingPatch({
    enabled: 'yes', xEnabled: false, xPos: 7, yPos: '0.25', zPos: null, zFlip: true,
    capColor: 'red; background:url(x)', showHelpers: 0, extra: 1,
  }), { xEnabled: false, xPos: 1, yPos: 0.25, zFlip: true });
  assert.deepEqual(sanitizeClippingPatch({ capColor: '#58A6FF', xPos: -3 }), { capColor: '#58a6ff', xPos: 0 });
  assert.deepEqual(sanitizeClippingPatch(null), {});
});
