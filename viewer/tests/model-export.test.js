// Model exports read back with three's loaders, the pivot as the written origin, and the
// export frame undone after success and failure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  Box3, BoxGeometry, Group, Mesh, MeshStandardMaterial, SphereGeometry,
} from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { STLLoader } from 'three/addons/loaders/STLLoader.js';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';
import { ModelLifecycle } from '../core/model-lifecycle.js';
import { exportGLB, exportOBJ, exportSTL } from '../export/model-export.js';
import { withExportFrame, NO_MODEL_TO_EXPORT_TEXT } from '../export/export-frame.js';
import { inspectGlb, stlBounds } from '../export/export-inspection.js';

// The binary GLB writer reads its blobs with FileReader, which Node lacks.
globalThis.FileReader ??= class {
  readAsArrayBuffer(blob) {
    blob.arrayBuffer().then((result) => { this.result = result; this.onloadend?.(); });
  }
};

/** A model of two parts away from the origin, the second hidden, with internal caches. */
function sampleRoot() {
  const root = new Group();
  const box = new Mesh(new BoxGeometry(2, 4, 6), new MeshStandardMaterial({ name: 'steel' }));
  box.position.set(5, 7, 9);
  box.geometry.userData.__triAdjCache = { big: true };
  box.userData.__baseGeo = box.geometry;
  box.material.userData.__origSide = 2;
  const hidden = new Mesh(new SphereGeometry(1, 8, 6), new MeshStandardMaterial());
  hidden.position.set(5, 20, 9);
  hidden.visible = false;
  root.add(box, hidden);
  root.userData.__userScale = 1;
  root.userData.keep = 'file data';
  return { root, box, hidden };
}

/** The Viewer's export surface over a real shown-model companion. */
function viewerShowing(root, { upAxis = 'y', pivotPreset = 'original', mode = 'pbr', clips = [] } = {}) {
  const model = new ModelLifecycle({ modelPivot: new Group(), sharedMaterials: new Set(), statistics: null, placed() {}, emit() {} });
  model.show(root, clips, upAxis);
  model.applyUserTransformState(1, [0, 0, 0, 1], pivotPreset);
  const modes = [];
  return {
    model,
    modes,
    mode,
    getLoadedRoot: () => model.loadedRoot,
    getShadingMode() { return this.mode; },
    async setShadingMode(next) { this.mode = next; modes.push(next); },
    getActivePivotWorld: () => model.activePivot().clone(),
    getAnimationClips: () => model.animationClips,
  };
}

const triangles = (object) => {
  let count = 0;
  object.updateMatrixWorld(true);
  object.traverse((o) => {
    if (!o.isMesh) return;
    count += o.geometry.index ? o.geometry.index.count / 3 : o.geometry.getAttribute('position').count / 3;
  });
  return count;
};
const boxOf = (object) => new Box3().setFromObject(object, true);
const arrayBufferOf = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);

function assertBoxNear(actual, expected, label) {
  const a = [...actual.min.toArray(), ...actual.max.toArray()];
  const e = [...expected.min.toArray(), ...expected.max.toArray()];
  a.forEach((v, i) => assert.ok(Math.abs(v - e[i]) < 1e-4, `${label}: ${a} ≠ ${e}`));
}

function parseGlb(bytes) {
  return new Promise((resolve, reject) => new GLTFLoader().parse(arrayBufferOf(bytes), '', resolve, reject));
}

test('GLB, STL and OBJ read back with the shown triangles and box; the hidden part only in STL and OBJ', async () => {
  const { root, box, hidden } = sampleRoot();
  const viewer = viewerShowing(root, { pivotPreset: 'bottom' });
  const visibleBox = boxOf(box);
  const wholeBox = boxOf(root).union(boxOf(hidden));
  const boxTriangles = triangles(box);
  const allTriangles = boxTriangles + triangles(hidden);

  const gltf = await parseGlb(await exportGLB(viewer));
  assert.equal(triangles(gltf.scene), boxTriangles);
  assertBoxNear(boxOf(gltf.scene), visibleBox, 'GLB box');

  const stl = new STLLoader().parse(arrayBufferOf(await exportSTL(viewer)));
  assert.equal(stl.getAttribute('position').count / 3, allTriangles);
  assertBoxNear(new Box3().setFromBufferAttribute(stl.getAttribute('position')), wholeBox, 'STL box');

  const obj = new OBJLoader().parse(new TextDecoder().decode(await exportOBJ(viewer)));
  assert.equal(triangles(obj), allTriangles);
  assertBoxNear(boxOf(obj), wholeBox, 'OBJ box');
  assert.ok(obj.children.some((mesh) => [].concat(mesh.material).some((m) => m.name === 'steel')), 'usemtl keeps the material name');
});

test('the pivot preset is the origin of the written coordinates', async () => {
  const cases = [
    // On the floor, centred in X and Z: "bottom" writes the placed model as it stands.
    { pivotPreset: 'bottom', min: [-1, 0, -3], max: [1, 4, 3] },
    // The file's own origin comes back: the box lies where the file put it.
    { pivotPreset: 'original', min: [4, 5, 6], max: [6, 9, 12] },
    { pivotPreset: 'center', min: [-1, -2, -3], max: [1, 2, 3] },
    { pivotPreset: 'corner', min: [0, 0, 0], max: [2, 4, 6] },
  ];
  for (const { pivotPreset, min, max } of cases) {
    const root = new Group();
    const mesh = new Mesh(new BoxGeometry(2, 4, 6));
    mesh.position.set(5, 7, 9);
    root.add(mesh);
    const viewer = viewerShowing(root, { pivotPreset });
    const bounds = stlBounds(await exportSTL(viewer));
    [...bounds.min, ...bounds.max].forEach((v, i) => {
      assert.ok(Math.abs(v - [...min, ...max][i]) < 1e-4, `${pivotPreset}: ${bounds.min},${bounds.max}`);
    });
    assert.deepEqual(root.position.toArray(), [-5, -5, -9], `${pivotPreset}: the root stands where it stood`);
  }
});

test('the GLB carries no internal key, and every removed key, position and mode is back afterwards', async () => {
  const { root, box } = sampleRoot();
  const viewer = viewerShowing(root, { pivotPreset: 'bottom', mode: 'clay' });
  const report = inspectGlb(await exportGLB(viewer));
  const { hasBaseGeo, hasTriAdjCache, hasInternalKey } = report;
  assert.deepEqual({ hasBaseGeo, hasTriAdjCache, hasInternalKey }, { hasBaseGeo: false, hasTriAdjCache: false, hasInternalKey: false });
  assert.ok(report.jsonChunkLength > 0 && report.jsonChunkLength < report.byteLength);
  assert.deepEqual(viewer.modes, ['pbr', 'clay'], 'GLB shows the model\'s own materials while encoding');
  assert.equal(box.geometry.userData.__triAdjCache.big, true);
  assert.equal(box.userData.__baseGeo, box.geometry);
  assert.equal(box.material.userData.__origSide, 2);
  assert.equal(root.userData.keep, 'file data');
});

test('a failing encoder still undoes the frame; STL and OBJ swap only the clone-showing modes', async () => {
  const cases = [
    { format: 'stl', mode: 'thickness', modes: ['pbr', 'thickness'] },
    { format: 'obj', mode: 'skin-weights', modes: ['pbr', 'skin-weights'] },
    { format: 'stl', mode: 'clay', modes: [] },
    { format: 'glb', mode: 'xray', modes: ['pbr', 'xray'] },
  ];
  for (const { format, mode, modes } of cases) {
    const { root, box } = sampleRoot();
    const viewer = viewerShowing(root, { pivotPreset: 'center', mode });
    const before = root.position.clone();
    const worldBefore = box.matrixWorld.clone();
    let seen = null;
    await assert.rejects(withExportFrame(viewer, format, (r) => {
      seen = { position: r.position.clone(), keys: Object.keys(box.userData) };
      throw new Error('encoder broke');
    }), /encoder broke/);
    assert.notDeepEqual(seen.position.toArray(), before.toArray(), `${format}: the pivot was subtracted while encoding`);
    assert.deepEqual(seen.keys, format === 'glb' ? [] : ['__baseGeo']);
    assert.deepEqual(root.position.toArray(), before.toArray(), `${format}: position restored`);
    assert.ok(box.matrixWorld.equals(worldBefore), `${format}: world matrices restored`);
    assert.equal(box.userData.__baseGeo, box.geometry, `${format}: user data restored`);
    assert.deepEqual(viewer.modes, modes, `${format} from ${mode}`);
    assert.equal(viewer.mode, mode);
  }
});

test('exports without a model fail with the user text', async () => {
  const viewer = { getLoadedRoot: () => null };
  for (const encode of [exportGLB, exportSTL, exportOBJ]) {
    await assert.rejects(encode(viewer), { message: NO_MODEL_TO_EXPORT_TEXT });
  }
});

test('the STL read-back gives no bounds for a file without triangles', () => {
  const empty = new Uint8Array(84);
  assert.equal(stlBounds(empty), null);
});
