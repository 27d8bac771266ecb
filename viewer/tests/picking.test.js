// Picking against the scene hierarchy: section planes, point clouds and lines, vertex snapping
// at the 14-pixel radius, the side-by-side mapping and a hierarchy built on a worker.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  BufferGeometry, Float32BufferAttribute, Group, Mesh, OrthographicCamera, PerspectiveCamera, Plane, PlaneGeometry, Points, Vector3,
} from 'three';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { Picking } from '../core/picking.js';
import { InProcessWorker } from './in-process-worker.js';
import { createSceneBvhBuilder } from '../analysis/scene-bvh-builder.js';
import { SCENE_BVH_OPERATIONS } from '../analysis/scene-bvh-request.js';

before(() => loadKernelInNode());

const WIDTH = 800;
const HEIGHT = 600;

// Camera on +Z looking at the origin; quads facing it at z = +5 (front) and z = −5 (back).
function scene({ split = false, planes = [], builder = null } = {}) {
  const camera = new PerspectiveCamera(50, WIDTH / HEIGHT, 0.1, 1000);
  camera.position.set(0, 0, 20);
  camera.lookAt(0, 0, 0);
  camera.updateMatrixWorld();
  const root = new Group();
  const front = new Mesh(new PlaneGeometry(4, 4));
  front.position.z = 5;
  const back = new Mesh(new PlaneGeometry(40, 40));
  back.position.z = -5;
  root.add(front, back);
  const events = [];
  const picking = new Picking({
    canvas: { getBoundingClientRect: () => ({ left: 0, top: 0, width: WIDTH, height: HEIGHT }) },
    camera: () => camera, root: () => root, clipPlanes: () => planes, diagonal: () => 10,
    isSplitView: () => split, viewportSize: () => ({ width: WIDTH, height: HEIGHT }),
    bvhBuilder: builder, workerMinTriangles: 1, emit: (name, payload) => events.push([name, payload]),
  });
  return { camera, root, front, back, picking, events };
}

const screenOf = (camera, p) => {
  const v = p.clone().project(camera);
  return [((v.x + 1) / 2) * WIDTH, ((1 - v.y) / 2) * HEIGHT];
};

test('a cut-away part picks the surface behind it; a plane cutting everything picks nothing', () => {
  const open = scene();
  assert.equal(open.picking.getRaycastHit(WIDTH / 2, HEIGHT / 2).object, open.front);

  const cut = scene({ planes: [new Plane(new Vector3(0, 0, -1), 0)] }); // keeps z ≤ 0
  const hit = cut.picking.getRaycastHit(WIDTH / 2, HEIGHT / 2);
  assert.equal(hit.object, cut.back);
  assert.ok(Math.abs(hit.point.z + 5) < 1e-6 && Math.abs(hit.distance - 25) < 1e-6);
  // The local normal turned into world space by the mesh's normal matrix faces the viewer.
  assert.ok(hit.face.normal.clone().applyNormalMatrix(hit.object.normalMatrix.getNormalMatrix(hit.object.matrixWorld)).z > 0.999);
  assert.deepEqual([hit.face.a, hit.face.b, hit.face.c].sort(), [...hit.object.geometry.index.array.slice(hit.faceIndex * 3, hit.faceIndex * 3 + 3)].sort());

  const all = scene({ planes: [new Plane(new Vector3(0, 0, -1), -100)] });
  assert.equal(all.picking.getRaycastHit(WIDTH / 2, HEIGHT / 2), null);

  const hidden = scene();
  hidden.front.visible = false;
  assert.equal(hidden.picking.getRaycastHit(WIDTH / 2, HEIGHT / 2).object, hidden.back, 'hidden meshes are not in the hierarchy');
});

test('a point cloud is picked in front of a mesh, not behind it, and never while a tool needs faces', () => {
  for (const [z, picked] of [[8, true], [-2, false]]) {
    const s = scene();
    const geometry = new BufferGeometry().setAttribute('position', new Float32BufferAttribute([0, 0, z], 3));
    const cloud = new Points(geometry);
    s.root.add(cloud);
    assert.equal(s.picking.getRaycastHit(WIDTH / 2, HEIGHT / 2).object === cloud, picked, `cloud at z = ${z}`);
    s.picking.setPointAndLinePicking(false);
    assert.equal(s.picking.getRaycastHit(WIDTH / 2, HEIGHT / 2).object, s.front);
    if (picked) {
      s.picking.setPointAndLinePicking(true);
      const hit = s.picking.getRaycastHit(WIDTH / 2, HEIGHT / 2);
      assert.deepEqual(s.picking.applyVertexSnap(hit), { point: new Vector3(0, 0, z), snapped: true });
    }
  }
});

test('a hit 13 pixels from a triangle corner on screen snaps to it, at 14 pixels it does not', () => {
  // One world unit per pixel, so screen distances are exact.
  const s = scene();
  const camera = new OrthographicCamera(-WIDTH / 2, WIDTH / 2, HEIGHT / 2, -HEIGHT / 2, 0.1, 100);
  camera.position.set(0, 0, 20);
  camera.updateMatrixWorld();
  s.picking.camera = () => camera;
  s.front.geometry = new PlaneGeometry(200, 200, 2, 2); // its middle vertex is a corner of six triangles
  const corner = new Vector3(0, 0, 5);
  const [cx, cy] = screenOf(camera, corner);
  for (const [offset, snapped] of [[13, true], [14, false]]) {
    const hit = s.picking.getRaycastHit(cx - offset, cy);
    assert.equal(hit.object, s.front);
    const result = s.picking.applyVertexSnap(hit);
    assert.equal(result.snapped, snapped, `${offset} px`);
    assert.ok(result.point.distanceTo(snapped ? corner : hit.point) < 1e-9);
  }
  s.picking.setVertexSnap(false);
  assert.equal(s.picking.applyVertexSnap(s.picking.getRaycastHit(cx - 2, cy)).snapped, false);
});

test('in the side-by-side view a click in the right half picks as if it were in the left half', () => {
  const s = scene({ split: true });
  const left = s.picking.getRaycastHit(WIDTH / 4 + 30, HEIGHT / 2 - 20);
  const right = s.picking.getRaycastHit(WIDTH / 2 + WIDTH / 4 + 30, HEIGHT / 2 - 20);
  assert.ok(left && right);
  assert.ok(left.point.distanceTo(right.point) < 1e-9);
  assert.equal(s.camera.aspect, WIDTH / HEIGHT, 'the projection is restored');
  // The left quarter is the centre of the left half, so it looks straight along the view axis.
  const centre = s.picking.getRaycastHit(WIDTH / 4, HEIGHT / 2);
  assert.ok(Math.hypot(centre.point.x, centre.point.y) < 1e-6);
});

test('a tree built on the worker arrives later; an invalidation meanwhile drops it, a newer build cancels it', async () => {
  const workers = [];
  const builds = () => workers.flatMap((w) => w.sent.map((m) => m.soup.length / 9));
  const builder = createSceneBvhBuilder({ createWorker: () => workers[workers.push(new InProcessWorker(SCENE_BVH_OPERATIONS)) - 1] });
  const s = scene({ builder });
  assert.equal(s.picking.ensureSceneBVH(), null, 'the first pick does not wait for the build');
  assert.equal(s.picking.getRaycastHit(WIDTH / 2, HEIGHT / 2), null);
  const tree = await s.picking.whenSceneBvhReady();
  assert.equal(tree.triCount, 4);
  assert.deepEqual(s.events, [['scene-bvh', 4]]);
  assert.equal(s.picking.getRaycastHit(WIDTH / 2, HEIGHT / 2).object, s.front);

  s.picking.invalidate();
  const pending = s.picking.whenSceneBvhReady();
  s.picking.invalidate();
  assert.equal(await pending, null);
  assert.equal(s.picking.sceneBvh, null);
  assert.deepEqual(builds(), [4, 4]);

  // A build started while an overtaken one still runs ends that one's worker before it answers;
  // the new tree arrives. Every worker ends with its build.
  s.picking.invalidate();
  s.picking.ensureSceneBVH();
  s.picking.invalidate();
  const fresh = await s.picking.whenSceneBvhReady();
  assert.equal(fresh.triCount, 4);
  assert.deepEqual(builds(), [4, 4, 4, 4]);
  assert.deepEqual(workers.map((w) => w.answered), [true, true, false, true]);
  assert.deepEqual(workers.map((w) => w.terminated), [true, true, true, true]);
});
