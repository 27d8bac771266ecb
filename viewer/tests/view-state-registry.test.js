import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createViewStateRegistry, VIEW_STATE_ORDER } from '../shell/view-state-registry.js';
import { registerViewParticipants } from '../shell/view-participants.js';

function recorder() {
  const log = [];
  const participant = (key, scopes, order, { async = false, value = key } = {}) => ({
    key, scopes, order,
    capture: () => value,
    restore: (v) => {
      if (!async) return void log.push(`${key}=${v}`);
      return new Promise((resolve) => setImmediate(() => { log.push(`${key}=${v}`); resolve(); }));
    },
    reset: () => log.push(`reset ${key}`),
  });
  return { log, participant };
}

test('participants restore in their order, only in their scopes and only for keys the record holds', async () => {
  const registry = createViewStateRegistry();
  const { log, participant } = recorder();
  registry.register(participant('camera', ['reload', 'project'], VIEW_STATE_ORDER.camera));
  registry.register(participant('measurements', ['tab', 'reload'], VIEW_STATE_ORDER.measurements));
  registry.register(participant('transform', ['reload'], VIEW_STATE_ORDER.transform));
  assert.deepEqual(registry.capture('reload'), { transform: 'transform', measurements: 'measurements', camera: 'camera' });
  assert.deepEqual(registry.capture('tab'), { measurements: 'measurements' });
  await registry.restore({ camera: 'C', measurements: 'M', transform: 'T', other: 'x' }, 'reload');
  assert.deepEqual(log.splice(0), ['transform=T', 'measurements=M', 'camera=C']);
  await registry.restore({ camera: 'C', measurements: 'M' }, 'tab');
  assert.deepEqual(log.splice(0), ['measurements=M']);
  await registry.restore({ camera: 'C', transform: undefined }, 'reload');
  assert.deepEqual(log.splice(0), ['camera=C']);
  registry.reset('tab');
  assert.deepEqual(log.splice(0), ['reset measurements']);
});

test('synchronous participants run at once; those after an asynchronous one wait for it', async () => {
  const registry = createViewStateRegistry();
  const { log, participant } = recorder();
  registry.register(participant('camera', ['reload'], VIEW_STATE_ORDER.camera));
  registry.register(participant('shadingMode', ['reload'], VIEW_STATE_ORDER.shading, { async: true }));
  registry.register(participant('clipping', ['reload'], VIEW_STATE_ORDER.clipping));
  const done = registry.restore({ camera: 1, shadingMode: 2, clipping: 3 }, 'reload');
  assert.deepEqual(log, ['clipping=3'], 'the participant before the asynchronous one ran synchronously');
  await done;
  assert.deepEqual(log, ['clipping=3', 'shadingMode=2', 'camera=1'], 'the camera still comes last');
});

test('a key, a scope or a method that is wrong is refused', () => {
  const registry = createViewStateRegistry();
  const ok = { key: 'camera', capture: () => 0, restore: () => {} };
  registry.register(ok);
  assert.throws(() => registry.register(ok), /"camera" is already registered/);
  assert.throws(() => registry.register({ ...ok, key: 'x', scopes: ['tabs'] }), /unknown scope "tabs"/);
  assert.throws(() => registry.register({ key: 'y', capture: () => 0 }), /has no restore/);
  assert.throws(() => registry.register({ ...ok, key: '' }), /needs a key/);
  assert.deepEqual(registry.keys('project'), ['camera'], 'without scopes a participant takes part everywhere');
});

// The Viewer's side as the participants see it, recording the calls in order.
function fakeViewer() {
  const calls = [];
  return {
    calls,
    up: 'y', mode: 'pbr', units: ['mm', 'mm'],
    getCameraState: () => ({ position: [1, 2, 3], target: [0, 0, 0], isOrtho: false, orthoZoom: 1 }),
    restoreCameraState: (c) => calls.push(['camera', c.position]),
    getUpAxis() { return this.up; },
    setUpAxis(axis) { this.up = axis; calls.push(['upAxis', axis]); },
    setUnits(display, source) { this.units = [display, source]; calls.push(['units', display, source]); },
    getUserTransformState: () => ({ userScale: 2, userRotQuat: [0, 0, 0, 1], pivotPreset: 'center' }),
    applyUserTransformState: (s, q, p) => calls.push(['transform', s, q, p]),
    getShadingMode() { return this.mode; },
    setShadingMode(mode) {
      return new Promise((resolve) => setImmediate(() => { this.mode = mode; calls.push(['shading', mode]); resolve(); }));
    },
  };
}

function shell(viewer) {
  const tab = { id: 1, upAxis: 'y', sourceUnit: 'mm', displayUnit: 'mm' };
  const state = { tabs: [tab], activeTabId: 1, sourceUnit: 'mm', displayUnit: 'mm' };
  const registry = createViewStateRegistry();
  let unitRefreshes = 0;
  registerViewParticipants(registry, { viewer, state, onUnitsChange: () => { unitRefreshes += 1; } });
  return { registry, state, tab, unitRefreshes: () => unitRefreshes };
}

test('a reload record holds the view the Viewer shows and brings it back with the camera last', async () => {
  const before = fakeViewer();
  before.mode = 'xray';
  before.up = 'z';
  const captured = shell(before).registry.capture('reload');
  assert.deepEqual(captured, {
    sourceUnit: 'mm', displayUnit: 'mm', upAxis: 'z',
    transform: { userScale: 2, userRotQuat: [0, 0, 0, 1], pivotPreset: 'center' },
    shadingMode: 'xray',
    camera: { position: [1, 2, 3], target: [0, 0, 0], isOrtho: false, orthoZoom: 1 },
  });
  assert.deepEqual(shell(before).registry.capture('tab'), {}, 'the tab record keeps its own up axis and units');

  // The reloaded model was shown with the record's up axis already: only what differs changes.
  const after = fakeViewer();
  after.up = 'z';
  const app = shell(after);
  await app.registry.restore({ ...captured, displayUnit: 'in' }, 'reload');
  assert.deepEqual(after.calls, [
    ['units', 'in', 'mm'],
    ['transform', 2, [0, 0, 0, 1], 'center'],
    ['shading', 'xray'],
    ['camera', [1, 2, 3]],
  ]);
  assert.equal(app.state.displayUnit, 'in');
  assert.equal(app.tab.displayUnit, 'in', 'the active tab remembers the unit');
  assert.equal(app.unitRefreshes(), 1);
});

test('values that must not come back are skipped', async () => {
  const viewer = fakeViewer();
  const app = shell(viewer);
  await app.registry.restore({ shadingMode: 'deviation', sourceUnit: 'furlong', upAxis: 'x' }, 'reload');
  assert.deepEqual(viewer.calls, []);
  assert.equal(app.state.sourceUnit, 'mm');
  await app.registry.restore({ upAxis: 'z' }, 'reload');
  assert.deepEqual(viewer.calls, [['upAxis', 'z']]);
  assert.equal(app.tab.upAxis, 'z');
});
