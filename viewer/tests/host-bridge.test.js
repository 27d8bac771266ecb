import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import * as bridge from '../host/host-bridge.js';

// A stand-in for the host-presence object: records calls and answers from a table.
function fakeHost(answers = {}) {
  const calls = [];
  const listeners = new Map();
  globalThis.__KESTRUNE_INTERNALS__ = {
    platform: 'linux',
    fileUrlPrefix: 'localfile://localhost',
    async invoke(command, args, options) {
      calls.push({ command, args, headers: options?.headers });
      const answer = answers[command];
      if (answer instanceof Error) throw answer.message; // the host rejects with a bare text
      return typeof answer === 'function' ? answer(args) : answer;
    },
    listen(event, handler) {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
  };
  return { calls, emit: (event, payload) => listeners.get(event)?.({ event, payload }), listeners };
}

afterEach(() => {
  delete globalThis.__KESTRUNE_INTERNALS__;
  delete globalThis.document;
});

const queries = [
  ['getStartupFile', () => bridge.getStartupFile(), null],
  ['listSiblingModels', () => bridge.listSiblingModels('/m/a.stl'), []],
  ['listFolderModels', () => bridge.listFolderModels('/m'), []],
  ['checkSiblingMtl', () => bridge.checkSiblingMtl('/m/a.obj'), null],
  ['detectBlender', () => bridge.detectBlender(), null],
  ['isContextMenuRegistered', () => bridge.isContextMenuRegistered(), false],
  ['setWatchedFile', () => bridge.setWatchedFile({ path: '/m/a.stl', enabled: true }), false],
  ['toggleFullscreen', () => bridge.toggleFullscreen(), false],
  ['detectPimbrookSuite', () => bridge.detectPimbrookSuite(),
    { dunvey: null, ravlin: null, sollip: null, mirvane: null, tesquor: null }],
  ['openFileDialog', () => bridge.openFileDialog({ title: 'x' }), null],
  ['saveFileDialog', () => bridge.saveFileDialog({ defaultPath: 'a.stl' }), null],
];

const actions = [
  ['getFileMeta', () => bridge.getFileMeta('/m/a.stl')],
  ['convertViaBlender', () => bridge.convertViaBlender('/m/a.blend')],
  ['openInBlender', () => bridge.openInBlender('/m/a.glb')],
  ['openGlbBytesInBlender', () => bridge.openGlbBytesInBlender(new Uint8Array(1), 'a')],
  ['extractArchiveModels', () => bridge.extractArchiveModels('/m/a.zip')],
  ['saveBinaryFile', () => bridge.saveBinaryFile('/m/a.stl', new Uint8Array(1))],
  ['registerContextMenu', () => bridge.registerContextMenu()],
  ['unregisterContextMenu', () => bridge.unregisterContextMenu()],
  ['openInPimbrook', () => bridge.openInPimbrook('dunvey', '/m/a.stl')],
  ['openBytesInPimbrook', () => bridge.openBytesInPimbrook('dunvey', 'a.stl', new Uint8Array(1))],
];

test('without a host, queries give nothing and actions fail with a Russian text', async () => {
  assert.equal(bridge.isHostPresent(), false);
  assert.equal(bridge.fileUrlPrefix(), null);
  for (const [name, call, fallback] of queries) assert.deepEqual(await call(), fallback, name);
  for (const [name, call] of actions) {
    await assert.rejects(call(), { message: bridge.HOST_ABSENT_TEXT }, name);
  }
  assert.equal(typeof bridge.onWatchedFileChanged(() => {}), 'function');
});

test('a failing host gives the query fallbacks and passes action errors on as they stand', async () => {
  const failing = new Error('Файл не найден: /m/a.stl');
  const answers = Object.fromEntries([
    'get_startup_file', 'list_sibling_models', 'list_folder_models', 'check_sibling_mtl', 'detect_blender',
    'is_context_menu_registered', 'set_watched_file', 'toggle_fullscreen', 'detect_pimbrook_suite',
    'plugin:dialog|open', 'plugin:dialog|save', 'get_file_meta', 'convert_via_blender', 'open_in_blender',
    'open_glb_bytes_in_blender', 'extract_archive_models', 'save_binary_file', 'register_context_menu',
    'unregister_context_menu', 'open_in_pimbrook', 'open_bytes_in_pimbrook', 'set_window_title',
  ].map((c) => [c, failing]));
  fakeHost(answers);
  for (const [name, call, fallback] of queries) assert.deepEqual(await call(), fallback, name);
  for (const [name, call] of actions) {
    await assert.rejects(call(), { message: 'Файл не найден: /m/a.stl' }, name);
  }
  globalThis.document = { title: '' };
  await bridge.setWindowTitle('a.stl — Kestrune'); // the window-title failure is ignored
  assert.equal(globalThis.document.title, 'a.stl — Kestrune');
});

test('commands go out with their exact names, argument keys and encoded headers', async () => {
  const host = fakeHost({
    get_startup_file: '/m/a.stl',
    list_sibling_models: ['/m/a.stl', '/m/b.stl'],
    list_folder_models: null,
    set_watched_file: true,
    toggle_fullscreen: true,
    detect_pimbrook_suite: { dunvey: '/opt/Dunvey/dunvey' },
  });
  assert.equal(await bridge.getStartupFile(), '/m/a.stl');
  assert.deepEqual(await bridge.listSiblingModels('/m/a.stl'), ['/m/a.stl', '/m/b.stl']);
  assert.deepEqual(await bridge.listFolderModels('/m'), []);
  assert.equal(await bridge.setWatchedFile({ path: '/m/a.stl', enabled: 1, knownSize: 10 }), true);
  assert.equal(await bridge.toggleFullscreen(), true);
  assert.deepEqual(await bridge.detectPimbrookSuite(),
    { dunvey: '/opt/Dunvey/dunvey', ravlin: null, sollip: null, mirvane: null, tesquor: null });
  const bytes = new Uint8Array([1, 2, 3]);
  await bridge.saveBinaryFile('/home/u/Мои модели/деталь 1.stl', bytes);
  await bridge.openGlbBytesInBlender(bytes, '');
  await bridge.openBytesInPimbrook('ravlin', 'сцена.glb', bytes);
  await bridge.openBytesInPimbrook('ravlin', 'a b.glb', bytes, { dryRun: true });

  const sent = host.calls.map(({ command, args, headers }) => ({ command, args: ArrayBuffer.isView(args) ? 'bytes' : args, headers }));
  assert.deepEqual(sent, [
    { command: 'get_startup_file', args: {}, headers: undefined },
    { command: 'list_sibling_models', args: { path: '/m/a.stl' }, headers: undefined },
    { command: 'list_folder_models', args: { dirPath: '/m' }, headers: undefined },
    { command: 'set_watched_file', args: { path: '/m/a.stl', enabled: true, knownSize: 10, knownModifiedMs: null }, headers: undefined },
    { command: 'toggle_fullscreen', args: {}, headers: undefined },
    { command: 'detect_pimbrook_suite', args: {}, headers: undefined },
    { command: 'save_binary_file', args: 'bytes',
      headers: { 'x-file-path': '%2Fhome%2Fu%2F%D0%9C%D0%BE%D0%B8%20%D0%BC%D0%BE%D0%B4%D0%B5%D0%BB%D0%B8%2F%D0%B4%D0%B5%D1%82%D0%B0%D0%BB%D1%8C%201.stl' } },
    { command: 'open_glb_bytes_in_blender', args: 'bytes', headers: { 'x-stem': 'model' } },
    { command: 'open_bytes_in_pimbrook', args: 'bytes', headers: { 'x-app': 'ravlin', 'x-filename': '%D1%81%D1%86%D0%B5%D0%BD%D0%B0.glb' } },
    { command: 'open_bytes_in_pimbrook', args: 'bytes', headers: { 'x-app': 'ravlin', 'x-filename': 'a%20b.glb', 'x-dry-run': '1' } },
  ]);
  assert.equal(host.calls[6].args, bytes, 'the body is the bytes themselves');
});

test('watch events without payload are ignored and unlisten stops delivery', () => {
  const host = fakeHost();
  const seen = [];
  const unlisten = bridge.onWatchedFileChanged((payload) => seen.push(payload));
  host.emit('watched-file-changed', undefined);
  host.emit('watched-file-changed', null);
  host.emit('watched-file-changed', { path: '/m/a.stl' });
  unlisten();
  host.emit('watched-file-changed', { path: '/m/b.stl' });
  assert.deepEqual(seen, [{ path: '/m/a.stl' }]);
});

test('outside the host, messages and full screen use the document', async () => {
  const shown = [];
  globalThis.alert = (m) => shown.push(m);
  globalThis.confirm = () => true;
  let fullscreenElement = null;
  globalThis.document = {
    get fullscreenElement() { return fullscreenElement; },
    documentElement: { requestFullscreen: async () => { fullscreenElement = {}; } },
    exitFullscreen: async () => { fullscreenElement = null; },
  };
  try {
    await bridge.showMessage('Готово');
    assert.deepEqual(shown, ['Готово']);
    assert.equal(await bridge.confirmDialog('Удалить?'), true);
    assert.equal(await bridge.toggleFullscreen(), true);
    assert.equal(await bridge.toggleFullscreen(), false);
  } finally {
    delete globalThis.alert;
    delete globalThis.confirm;
  }
});
