// The wall-thickness heatmap in the viewer: a subdivided hollow box gets the 2 mm wall colour on
// both walls through the worker and through the interface-thread fallback alike, an open plane
// stays slate, a reply for a replaced model is dropped, and the shading companion computes the
// map itself when "thickness" is shown without one (and again after a visibility change).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { BoxGeometry, Color, Group, Mesh, MeshStandardMaterial, PlaneGeometry } from 'three';
import { InProcessWorker } from './in-process-worker.js';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { HEAVY_GEOMETRY_OPERATIONS } from '../analysis/heavy-geometry-ops.js';
import { createHeavyGeometryClient } from '../analysis/heavy-geometry-client.js';
import { computeWallThicknessAsync } from '../analysis/thickness-map.js';
import { wallThicknessHere } from '../core/wall-thickness-map.js';
import { Shading } from '../core/shading.js';

before(() => loadKernelInNode());

const workerClient = () => createHeavyGeometryClient({ createWorker: () => new InProcessWorker(HEAVY_GEOMETRY_OPERATIONS) });
// The page's own client: Node has no Worker, so no worker can be started here.
const noWorkerClient = () => createHeavyGeometryClient();

// A 100 mm box with 2 mm walls, 6 segments per face: the inner box faces the cavity.
function hollowBox() {
  const root = new Group();
  const outer = new Mesh(new BoxGeometry(100, 100, 100, 6, 6, 6), new MeshStandardMaterial());
  const innerGeometry = new BoxGeometry(96, 96, 96, 6, 6, 6);
  const index = innerGeometry.index.array;
  for (let t = 0; t < index.length; t += 3) [index[t + 1], index[t + 2]] = [index[t + 2], index[t + 1]];
  const normal = innerGeometry.getAttribute('normal');
  for (let i = 0; i < normal.array.length; i += 1) normal.array[i] = -normal.array[i];
  const inner = new Mesh(innerGeometry, new MeshStandardMaterial());
  root.add(outer, inner);
  root.updateWorldMatrix(true, true);
  return { root, outer, inner, half: { [outer.uuid]: 50, [inner.uuid]: 48 } };
}

// Vertices strictly inside a face (not on an edge of the box), where the ray meets the other wall.
function faceInteriorVertices(mesh, half) {
  const p = mesh.geometry.getAttribute('position');
  const out = [];
  for (let v = 0; v < p.count; v += 1) {
    const onFace = [p.getX(v), p.getY(v), p.getZ(v)].filter((c) => Math.abs(Math.abs(c) - half) < 1e-6).length;
    if (onFace === 1) out.push(v);
  }
  return out;
}

// The scale colour for a thickness t against the reference, from the stop colours themselves.
function scaleColor(t, reference) {
  const x = Math.min(1, Math.max(0, t / reference));
  const [from, to, f] = x <= 0.45 ? [0xEF4444, 0xF59E0B, x / 0.45] : [0xF59E0B, 0x10B981, (x - 0.45) / 0.55];
  return new Color(from).lerp(new Color(to), f);
}

function assertWallColour(result, box) {
  const reference = 0.08 * Math.hypot(100, 100, 100);
  const want = scaleColor(2, reference);
  for (const mesh of [box.outer, box.inner]) {
    const { geometry, material } = result.get(mesh);
    assert.equal(material.vertexColors, true);
    assert.equal(material.roughness, 0.48);
    assert.equal(material.metalness, 0.08);
    const color = geometry.getAttribute('color');
    const vertices = faceInteriorVertices(mesh, box.half[mesh.uuid]);
    assert.ok(vertices.length >= 6 * 25, `face vertices of ${box.half[mesh.uuid]}: ${vertices.length}`);
    for (const v of vertices) {
      const got = [color.getX(v), color.getY(v), color.getZ(v)];
      got.forEach((c, k) => assert.ok(Math.abs(c - [want.r, want.g, want.b][k]) < 1e-3, `wall ${box.half[mesh.uuid]} vertex ${v}: ${got}`));
    }
  }
}

const ctxFor = (root, client, getRoot = () => root) => ({ getRoot, getDiagonal: () => 0, doubleSided: () => true, client });

test('both walls of a subdivided hollow box get the 2 mm colour, on the worker and without one alike', async () => {
  const box = hollowBox();
  const onWorker = await computeWallThicknessAsync(ctxFor(box.root, workerClient()));
  const here = await computeWallThicknessAsync(ctxFor(box.root, noWorkerClient()));
  assert.equal(onWorker.thread, 'worker');
  assert.equal(here.thread, 'interface', 'without workers the map is computed on this thread');
  for (const map of [onWorker, here]) {
    assert.ok(Math.abs(map.minThickness - 2) < 1e-3, `minimum ${map.minThickness}`);
    assert.ok(Math.abs(map.maxRefThickness - 0.08 * Math.hypot(100, 100, 100)) < 1e-9);
    assertWallColour(map.result, box);
  }
  for (const mesh of [box.outer, box.inner]) {
    assert.deepEqual(here.result.get(mesh).geometry.getAttribute('color').array, onWorker.result.get(mesh).geometry.getAttribute('color').array,
      'the same kernel function colours both paths');
    assert.notEqual(onWorker.result.get(mesh).geometry, mesh.geometry, 'the mesh keeps its own geometry');
  }
});

test('an open plane is slate everywhere; a reply for a replaced model is dropped', async () => {
  const root = new Group();
  root.add(new Mesh(new PlaneGeometry(40, 40, 4, 4), new MeshStandardMaterial()));
  root.updateWorldMatrix(true, true);
  const { result } = await computeWallThicknessAsync(ctxFor(root, workerClient()));
  const slate = new Color(0x64748B);
  const color = [...result.values()][0].geometry.getAttribute('color');
  for (let v = 0; v < color.count; v += 1) {
    assert.ok(Math.abs(color.getX(v) - slate.r) < 1e-5 && Math.abs(color.getY(v) - slate.g) < 1e-5 && Math.abs(color.getZ(v) - slate.b) < 1e-5, `vertex ${v}`);
  }
  let calls = 0;
  const replaced = await computeWallThicknessAsync(ctxFor(root, workerClient(), () => (calls++ === 0 ? root : new Group())));
  assert.equal(replaced, null);
  assert.equal(await computeWallThicknessAsync(ctxFor(new Group(), workerClient())), null, 'no visible mesh: nothing to compute');
});

test('"thickness" shown without a map computes it here; a visibility change computes it again for the meshes shown', () => {
  const box = hollowBox();
  const own = new Map([[box.outer, box.outer.material], [box.inner, box.inner.material]]);
  const outerGeometry = box.outer.geometry;
  const groups = { edgeOverlayGroup: new Group(), wireOverlayGroup: new Group(), toonOutlineGroup: new Group() };
  const shading = new Shading({
    groups, root: () => box.root, ownMaterials: () => own, featureEdges: async () => null,
    thicknessHere: (doubleSided) => wallThicknessHere(box.root, 0, doubleSided)?.result ?? null,
  });
  shading.modelArriving({ isCadSolid: false });
  shading.modelShown();
  shading.setShadingMode('thickness');
  assert.ok(box.outer.geometry.getAttribute('color'), 'the outer wall shows its colours');
  const first = box.outer.geometry;
  shading.setShadingMode('pbr');
  assert.equal(box.outer.geometry, outerGeometry, 'leaving the mode gives the geometry back');
  assert.equal(box.outer.material, own.get(box.outer));
  shading.setShadingMode('thickness');
  assert.equal(box.outer.geometry, first, 'the cached map is shown again');
  box.inner.visible = false;
  shading.visibilityChanged();
  assert.notEqual(box.outer.geometry, first, 'a new map for the meshes now shown');
  assert.ok(box.outer.geometry.getAttribute('color'));
  assert.equal(box.inner.material, own.get(box.inner), 'the hidden mesh is not coloured');
  shading.modelCleared();
  assert.equal(box.outer.geometry, outerGeometry);
});
