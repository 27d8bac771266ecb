// The heatmap modes through the application's shading switch on the real shading companion:
// the deviation map colours model A and is reused when the mode is left and chosen again, a new
// model clears the mode, and a cancelled, failed or empty computation leaves the previous mode
// with its toast (or none).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { BoxGeometry, Group, Mesh, MeshStandardMaterial } from 'three';
import { InProcessWorker } from './in-process-worker.js';
import { WorkerCancelledError } from '../base/worker-job-client.js';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { HEAVY_GEOMETRY_OPERATIONS } from '../analysis/heavy-geometry-ops.js';
import { createHeavyGeometryClient } from '../analysis/heavy-geometry-client.js';
import { computeDeviationAgainst } from '../analysis/deviation-map.js';
import { buildHeatmapResult, HEATMAP_MATERIALS } from '../core/heatmap-result.js';
import { Shading } from '../core/shading.js';
import { createShadingSwitch } from '../shell/shading-switch.js';

before(() => loadKernelInNode());

// A cube standing on the floor, centred on X and Z, as a shown model stands.
function cubeModel(size) {
  const root = new Group();
  const mesh = new Mesh(new BoxGeometry(size, size, size, 2, 2, 2), new MeshStandardMaterial());
  mesh.position.y = size / 2;
  root.add(mesh);
  root.updateWorldMatrix(true, true);
  return { root, mesh };
}

// The Viewer's shading surface over a real Shading, with model A shown.
function app() {
  const a = cubeModel(20);
  let root = a.root;
  const own = new Map([[a.mesh, a.mesh.material]]);
  const groups = { edgeOverlayGroup: new Group(), wireOverlayGroup: new Group(), toonOutlineGroup: new Group() };
  const shading = new Shading({ groups, root: () => root, ownMaterials: () => own, featureEdges: async () => null });
  shading.modelArriving({ isCadSolid: false });
  shading.modelShown();
  const viewer = {
    getShadingMode: () => shading.getShadingMode(),
    setShadingMode: (m) => shading.setShadingMode(m),
    hasHeatmapResult: (m) => shading.hasHeatmapResult(m),
    setHeatmapResult: (m, r) => shading.setHeatmapResult(m, r),
  };
  const toasts = [];
  const overlay = [];
  const sw = createShadingSwitch({
    viewer,
    busy: { show: (on, text, options) => overlay.push(on ? [text, options.progress, typeof options.onCancel] : 'hidden'), progress: () => {} },
    toast: (text, kind, ms) => toasts.push([text, kind, ms]),
  });
  const replaceModel = () => {
    shading.modelArriving({ isCadSolid: false });
    shading.modelCleared();
    root = cubeModel(5).root;
    shading.modelShown();
  };
  return { a, shading, sw, toasts, overlay, replaceModel, getRoot: () => root };
}

function deviationSource(compute) {
  return {
    overlayText: 'Расчёт карты 3D-отклонений A/B (BVH)…', progress: 5, cancelledText: 'Расчёт отклонений отменён',
    errorPrefix: 'Ошибка сравнения A/B: ', cancel: () => {}, compute,
  };
}

test('deviation colours A, survives leaving and choosing the mode again, and a new model clears it', async () => {
  const t = app();
  const b = cubeModel(20.4);
  const client = createHeavyGeometryClient({ createWorker: () => new InProcessWorker(HEAVY_GEOMETRY_OPERATIONS) });
  let computed = 0;
  let report = null;
  t.sw.registerSource('deviation', deviationSource(async ({ onProgress }) => {
    computed += 1;
    const r = await computeDeviationAgainst({ getRoot: t.getRoot, sourceUnit: 'mm', client },
      { root: b.root, upAxis: 'y', sourceUnit: 'mm', name: 'B' }, onProgress);
    report = r.report;
    return buildHeatmapResult(r.meshes, r.colorsPerMesh, HEATMAP_MATERIALS.deviation, true);
  }));
  const ownGeometry = t.a.mesh.geometry;

  assert.equal(await t.sw.switchTo('deviation'), true);
  assert.equal(t.shading.getShadingMode(), 'deviation');
  assert.deepEqual(t.overlay, [['Расчёт карты 3D-отклонений A/B (BVH)…', 5, 'function'], 'hidden']);
  // A stands inside B on the same floor: its top centre is farthest (0.4), its bottom on B's.
  assert.ok(Math.abs(report.maxMm - 0.4) < 1e-4, `max ${report.maxMm}`);
  assert.ok(report.minMm < 1e-6, `min ${report.minMm}`);
  const shown = t.a.mesh.geometry;
  assert.notEqual(shown, ownGeometry);
  assert.equal(shown.getAttribute('color').count, ownGeometry.getAttribute('position').count);
  assert.equal(t.a.mesh.material.roughness, 0.45);

  assert.equal(await t.sw.switchTo('zebra'), true);
  assert.equal(t.a.mesh.geometry, ownGeometry, 'leaving the mode gives the geometry back');
  assert.equal(await t.sw.switchTo('deviation'), true);
  assert.equal(t.a.mesh.geometry, shown, 'the cached map is shown again');
  assert.equal(computed, 1, 'without computing again');

  t.replaceModel();
  assert.equal(t.shading.getShadingMode(), 'pbr', 'a new model leaves the analysis mode');
  assert.equal(t.shading.hasHeatmapResult('deviation'), false);
  assert.equal(t.a.mesh.geometry, ownGeometry);
  assert.deepEqual(t.toasts, []);
});

test('cancelled, failed and empty computations leave the previous mode', async () => {
  const rows = [
    { name: 'cancelled', fail: new WorkerCancelledError(), toast: [['Расчёт отклонений отменён', 'info', 2000]] },
    { name: 'failed', fail: new Error('нет памяти'), toast: [['Ошибка сравнения A/B: нет памяти', 'err', undefined]] },
    { name: 'nothing to compare', fail: null, toast: [] },
  ];
  for (const row of rows) {
    const t = app();
    t.sw.registerSource('deviation', deviationSource(async () => {
      if (row.fail) throw row.fail;
      return null;
    }));
    await t.sw.switchTo('clay');
    assert.equal(await t.sw.switchTo('deviation'), false, row.name);
    assert.equal(t.shading.getShadingMode(), 'clay', row.name);
    assert.equal(t.sw.uiMode(), 'clay', row.name);
    assert.deepEqual(t.toasts, row.toast, row.name);
    assert.equal(t.overlay.at(-1), 'hidden', row.name);
  }
});
