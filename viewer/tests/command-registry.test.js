import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCommandRegistry } from '../shell/command-registry.js';
import { refreshControl } from '../shell/command-controls.js';
import { registerAppCommands } from '../shell/app-commands.js';
import { registerFileCommands } from '../shell/file-commands.js';
import { registerViewCommands } from '../shell/view-commands.js';
import { KEY_ORDER } from '../shell/shortcut-order.js';

// The menus the Escape step asks about, as the layout's elements.
const openMenus = new Set();
globalThis.document = {
  getElementById: (id) => ({ classList: { contains: (c) => c === 'open' && openMenus.has(id), remove: () => openMenus.delete(id) } }),
};

function fakeViewer() {
  const calls = [];
  const record = (name) => (...args) => calls.push([name, ...args]);
  return {
    calls,
    ortho: false, fly: false, up: 'y', showGrid: true, showAxes: true, showBBox: false, autoRotate: false,
    isOrthographic() { return this.ortho; },
    setProjection(on) { this.ortho = on; calls.push(['setProjection', on]); },
    getUpAxis() { return this.up; },
    setUpAxis(axis) { this.up = axis; calls.push(['setUpAxis', axis]); },
    isFlyMode() { return this.fly; },
    getSelectedUuid() { return null; },
    setFlyMode(on) { this.fly = on; calls.push(['setFlyMode', on]); },
    setShowGrid(on) { this.showGrid = on; calls.push(['setShowGrid', on]); },
    setShowAxes(on) { this.showAxes = on; },
    setShowBBox(on) { this.showBBox = on; calls.push(['setShowBBox', on]); },
    setAutoRotate(on) { this.autoRotate = on; calls.push(['setAutoRotate', on]); },
    fitToView: record('fitToView'),
    setPresetView: record('setPresetView'),
    setEnvPreset: record('setEnvPreset'),
  };
}

function application() {
  const viewer = fakeViewer();
  const state = { liveWatch: false, cadQuality: 'standard', tabs: [], activeTabId: null, modelLoaded: true };
  const opened = [];
  const openFlow = {
    openCommand: (newTab) => opened.push(['openCommand', newTab]),
    openDemonstration: () => opened.push(['demo']),
    changeCadQuality: (preset) => opened.push(['cadQuality', preset]),
  };
  const errors = [];
  const registry = createCommandRegistry({ hasModel: () => state.modelLoaded, onError: (e) => errors.push(e) });
  registerAppCommands(registry, { viewer });
  registerFileCommands(registry, { state, openFlow, liveWatch: { toggle: () => opened.push(['liveWatch']) } });
  registerViewCommands(registry, { viewer, state });
  return { registry, viewer, state, opened, errors };
}

function press(code, key, mods = '') {
  const event = {
    code, key,
    ctrlKey: mods.includes('ctrl'), shiftKey: mods.includes('shift'), altKey: mods.includes('alt'), metaKey: mods.includes('meta'),
    prevented: false,
    preventDefault() { this.prevented = true; },
  };
  return event;
}

test('key presses run the commands of the shortcut table, by physical key and modifiers', () => {
  // [what, event, environment, setup, command run (or null), what the viewer or open flow got]
  const rows = [
    ['G', press('KeyG', 'g'), {}, null, 'view.grid', ['setShowGrid', false]],
    ['G on a Russian layout', press('KeyG', 'п'), {}, null, 'view.grid', ['setShowGrid', false]],
    ['Ctrl+G is no shortcut', press('KeyG', 'g', 'ctrl'), {}, null, null, null],
    ['Alt+G is no shortcut', press('KeyG', 'g', 'alt'), {}, null, null, null],
    ['Shift+G still toggles', press('KeyG', 'G', 'shift'), {}, null, 'view.grid', ['setShowGrid', false]],
    ['5 in another layout', press('Digit5', '%'), {}, null, 'view.projection', ['setProjection', true]],
    ['numpad 5', press('Numpad5', '5'), {}, null, 'view.projection', ['setProjection', true]],
    ['1', press('Digit1', '1'), {}, null, 'view.front', ['setPresetView', 'front']],
    ['Ctrl+1', press('Digit1', '1', 'ctrl'), {}, null, 'view.back', ['setPresetView', 'back']],
    ['Cmd+1 is no shortcut', press('Digit1', '1', 'meta'), {}, null, null, null],
    ['Ctrl+numpad 3', press('Numpad3', '3', 'ctrl'), {}, null, 'view.left', ['setPresetView', 'left']],
    ['7', press('Digit7', '7'), {}, null, 'view.top', ['setPresetView', 'top']],
    ['Ctrl+7', press('Digit7', '7', 'ctrl'), {}, null, 'view.bottom', ['setPresetView', 'bottom']],
    ['Shift+7 is not the top view', press('Digit7', '/', 'shift'), {}, null, null, null],
    ['F', press('KeyF', 'а'), {}, null, 'view.fit', ['fitToView', true]],
    ['0 by the key produced', press('Digit0', '0'), {}, null, 'view.fit', ['fitToView', true]],
    ['B', press('KeyB', 'b'), {}, null, 'view.bbox', ['setShowBBox', true]],
    ['Space', press('Space', ' '), {}, null, 'view.auto-rotate', ['setAutoRotate', true]],
    ['Ctrl+O', press('KeyO', 'o', 'ctrl'), {}, null, 'file.open', ['openCommand', false]],
    ['Cmd+O', press('KeyO', 'o', 'meta'), {}, null, 'file.open', ['openCommand', false]],
    ['Ctrl+Shift+O', press('KeyO', 'O', 'ctrl shift'), {}, null, 'file.open-new-tab', ['openCommand', true]],
    ['Ctrl+Alt+O is no shortcut', press('KeyO', 'o', 'ctrl alt'), {}, null, null, null],
    ['V', press('KeyV', 'м'), {}, null, 'view.fly', ['setFlyMode', true]],
    ['G while typing', press('KeyG', 'g'), { inTextField: true }, null, null, null],
    ['F11 while typing', press('F11', 'F11'), { inTextField: true }, null, 'app.fullscreen', null],
    ['F11 over a dialog', press('F11', 'F11', 'shift'), { blocked: true }, null, 'app.fullscreen', null],
    ['G over a dialog', press('KeyG', 'g'), { blocked: true }, null, null, null],
    ['Ctrl+O while busy', press('KeyO', 'o', 'ctrl'), { blocked: true }, null, null, null],
    ['W in fly mode steers', press('KeyW', 'w'), {}, (a) => { a.viewer.fly = true; }, null, null],
    ['Ctrl+S in fly mode is not a flight key', press('KeyS', 's', 'ctrl'), {}, (a) => { a.viewer.fly = true; }, null, null],
    ['V in fly mode', press('KeyV', 'v'), {}, (a) => { a.viewer.fly = true; }, 'view.fly', ['setFlyMode', false]],
    ['G in fly mode', press('KeyG', 'g'), {}, (a) => { a.viewer.fly = true; }, 'view.grid', ['setShowGrid', false]],
    ['Escape in fly mode', press('Escape', 'Escape'), {}, (a) => { a.viewer.fly = true; }, 'view.fly', ['setFlyMode', false]],
    ['Escape over a dialog leaves fly mode', press('Escape', 'Escape'), { blocked: true }, (a) => { a.viewer.fly = true; }, 'view.fly', ['setFlyMode', false]],
    ['Escape closes a menu before fly mode', press('Escape', 'Escape'), {}, (a) => { a.viewer.fly = true; openMenus.add('dd-export'); }, 'app.close-menus', null],
    ['Escape with nothing to leave', press('Escape', 'Escape'), {}, null, null, null],
  ];
  for (const [what, event, env, setup, expected, call] of rows) {
    const app = application();
    setup?.(app);
    const ran = app.registry.dispatchKey(event, env);
    assert.equal(ran, expected, what);
    const got = [...app.viewer.calls, ...app.opened].at(-1) ?? null;
    if (call) assert.deepEqual(got, call, `${what}: effect`);
    else if (!expected) assert.equal(got, null, `${what}: nothing ran`);
    assert.equal(event.prevented, Boolean(expected) && event.key !== 'Escape', `${what}: default suppressed`);
    assert.deepEqual(app.errors, [], what);
    openMenus.clear();
  }
});

test('Escape in a typing field only leaves the field', () => {
  const app = application();
  app.viewer.fly = true;
  let left = 0;
  assert.equal(app.registry.dispatchKey(press('Escape', 'Escape'), { inTextField: true, leaveField: () => { left += 1; } }), null);
  assert.equal(left, 1);
  assert.equal(app.viewer.fly, true);
});

test('the registry lists every command with the keys it is bound to', () => {
  const listed = new Map(application().registry.list().map((c) => [c.id, c.keys]));
  assert.deepEqual(listed.get('file.open'), ['Ctrl+O']);
  assert.deepEqual(listed.get('file.open-new-tab'), ['Ctrl+Shift+O']);
  assert.deepEqual(listed.get('view.back'), ['Ctrl+1', 'Ctrl+Num1']);
  assert.deepEqual(listed.get('view.bottom'), ['Ctrl+7', 'Ctrl+Num7']);
  assert.deepEqual(listed.get('view.fit'), ['F', '0']);
  assert.deepEqual(listed.get('view.fly'), ['V', 'Esc']);
  assert.deepEqual(listed.get('view.auto-rotate'), ['Space']);
  assert.deepEqual(listed.get('app.fullscreen'), ['F11']);
  assert.deepEqual(listed.get('view.up-axis'), []);
});

test('an id or an unconditional key cannot be registered twice', () => {
  const { registry } = application();
  const run = () => {};
  assert.throws(() => registry.register({ id: 'view.grid', run }), /already registered/);
  assert.throws(() => registry.register({ id: 'x.g', run, keys: [{ code: 'KeyG' }] }), /G of "x\.g" is already taken by "view\.grid"/);
  // Ctrl allowed overlaps the plain key and the Ctrl key.
  assert.throws(() => registry.register({ id: 'x.one', run, keys: [{ code: 'Numpad1', ctrl: 'any' }] }), /taken by "view\.front"/);
  assert.throws(() => registry.register({ id: 'x.esc', run, keys: [{ key: 'Escape' }, { key: 'Escape' }] }), /taken by "x\.esc"/);
  assert.throws(() => registry.register({ id: 'x.norun' }), /has no run/);
  assert.throws(() => registry.reserveKeys({ code: 'KeyZ' }), /when/);
  assert.equal(registry.has('x.g') || registry.has('x.one') || registry.has('x.esc'), false, 'refused commands are not half-registered');
  // Another modifier combination is a key of its own.
  registry.register({ id: 'x.ctrl-g', run, keys: [{ code: 'KeyG', ctrl: true }] });
  assert.equal(registry.dispatchKey(press('KeyG', 'g', 'ctrl')), 'x.ctrl-g');
});

test('a conditional binding on a taken key runs first while it applies', () => {
  const app = application();
  let clips = true;
  let played = 0;
  app.registry.register({
    id: 'animation.toggle', run: () => { played += 1; },
    keys: [{ code: 'Space', when: () => clips, order: KEY_ORDER.animation }],
  });
  assert.equal(app.registry.dispatchKey(press('Space', ' ')), 'animation.toggle');
  clips = false;
  assert.equal(app.registry.dispatchKey(press('Space', ' ')), 'view.auto-rotate');
  assert.equal(played, 1);
  assert.equal(app.viewer.autoRotate, true);
});

test('commands that need a model, disabled commands and failing runs', async () => {
  const hasModel = { value: false };
  const told = [];
  const refreshed = [];
  const errors = [];
  const registry = createCommandRegistry({
    hasModel: () => hasModel.value, onNeedsModel: (c) => told.push(c.id), afterRun: (c) => refreshed.push(c.id), onError: (e) => errors.push(e.message),
  });
  let placed = 0;
  let enabled = false;
  registry.register({ id: 'place', needsModel: true, keys: [{ code: 'KeyP' }], run: () => { placed += 1; } });
  registry.register({ id: 'undo', isEnabled: () => enabled, keys: [{ code: 'KeyZ', mod: true }], run: () => 'undone' });
  registry.register({ id: 'broken', run: () => { throw new Error('boom'); } });
  registry.register({ id: 'late', run: async () => { throw new Error('late boom'); } });

  assert.equal(registry.runFromControl('place'), false);
  assert.deepEqual(told, ['place'], 'a control tells the user to open a model first');
  assert.equal(registry.dispatchKey(press('KeyP', 'p')), null, 'the key does nothing without a model');
  assert.deepEqual(told, ['place']);
  hasModel.value = true;
  assert.equal(registry.dispatchKey(press('KeyP', 'p')), 'place');
  assert.equal(placed, 1);

  assert.equal(registry.dispatchKey(press('KeyZ', 'z', 'ctrl')), null);
  assert.equal(registry.runFromControl('undo'), false);
  assert.equal(registry.run('undo'), undefined);
  enabled = true;
  assert.equal(registry.run('undo'), 'undone');
  assert.equal(registry.runFromControl('not.registered'), false);
  assert.throws(() => registry.run('not.registered'), /Unknown command: not\.registered/);

  assert.equal(registry.runFromControl('broken'), true);
  assert.throws(() => registry.run('broken'), /boom/);
  registry.runFromControl('late');
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(errors, ['boom', 'late boom']);
  assert.deepEqual(refreshed, ['place', 'undo', 'broken', 'broken', 'late', 'late'], 'every run is followed by a refresh, a late one again when it settles');
});

function fakeControl({ command, arg, type = 'button', disabled = false, title = '' }) {
  const classes = new Set();
  return {
    dataset: { command, ...(arg === undefined ? {} : { commandArg: arg }) },
    type, disabled, title, checked: false,
    classList: { toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)), has: (c) => classes.has(c) },
  };
}

test('a refresh sets each control from its command; unregistered ones stay disabled with their tooltip', () => {
  const app = application();
  app.registry.register({ id: 'locked', isEnabled: () => false, run: () => {} });
  app.registry.register({ id: 'bbox.check', isActive: () => true, run: () => {} });
  const measure = fakeControl({ command: 'measure.toggle', title: 'Инструмент замеров 2.0 (M)' });
  const grid = fakeControl({ command: 'view.grid', disabled: true });
  const locked = fakeControl({ command: 'locked' });
  const check = fakeControl({ command: 'bbox.check', type: 'checkbox' });
  const fine = fakeControl({ command: 'file.cad-quality', arg: 'fine' });
  const standard = fakeControl({ command: 'file.cad-quality', arg: 'standard' });
  for (const control of [measure, grid, locked, check, fine, standard]) refreshControl(control, app.registry);
  assert.equal(measure.disabled, true);
  assert.equal(measure.title, 'Инструмент замеров 2.0 (M)');
  assert.equal(grid.disabled, false);
  assert.equal(grid.classList.has('active'), true);
  assert.equal(locked.disabled, true);
  assert.equal(check.checked, true);
  assert.equal(fine.classList.has('active'), false);
  assert.equal(standard.classList.has('active'), true);

  app.registry.runFromControl('view.grid');
  app.registry.runFromControl('file.cad-quality', 'fine');
  app.state.cadQuality = 'fine';
  for (const control of [grid, fine, standard]) refreshControl(control, app.registry);
  assert.equal(grid.classList.has('active'), false);
  assert.equal(fine.classList.has('active'), true);
  assert.equal(standard.classList.has('active'), false);
  assert.deepEqual(app.opened, [['cadQuality', 'fine']]);
});
