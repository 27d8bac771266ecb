// The real host under Xvfb: window, start document, startup file and the command transport.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop } from '../support/desktop.js';
import { decodePng, distinctColours } from '../support/png.js';
import { tetrahedronStl } from '../support/models.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-e2e-'));
const model = join(folder, 'Деталь 1.stl');
writeFileSync(model, tetrahedronStl('part'));
let desktop;

before(async () => {
  desktop = await startDesktop(['--unknown-option', model]);
  await desktop.waitFor(() => document.documentElement.dataset.booted === 'true', 60000);
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

test('the window opens on the embedded start document with the startup model', async () => {
  assert.equal(await desktop.url(), 'kestrune://localhost/index.html');
  assert.equal(await desktop.windowTitle(), 'Деталь 1.stl — Kestrune');
  assert.deepEqual(await desktop.windowSize(), { width: 1440, height: 900 });
  const state = await desktop.evaluate(() => window.__v5Api.getActiveRootState());
  assert.equal(state.currentFilePath, model);
  assert.equal(state.hasLoadedModel, true);
  const picture = decodePng(await desktop.screenshot());
  assert.ok(picture.width >= 1000, `screenshot width ${picture.width}`);
  assert.ok(distinctColours(picture) > 20, 'the screenshot is blank');
});

test('the host-presence object describes the platform', async () => {
  const info = await desktop.evaluate(() => {
    const h = window.__KESTRUNE_INTERNALS__;
    return { platform: h.platform, prefix: h.fileUrlPrefix, invoke: typeof h.invoke, listen: typeof h.listen, frozen: Object.isFrozen(h) };
  });
  assert.deepEqual(info, { platform: 'linux', prefix: 'localfile://localhost', invoke: 'function', listen: 'function', frozen: true });
});

test('the viewport multisamples unless the host found no GPU to draw with', async () => {
  const drawing = await desktop.evaluate(() => ({
    software: window.__KESTRUNE_INTERNALS__.softwareRendering,
    antialias: document.querySelector('.viewport-canvas').getContext('webgl2').getContextAttributes().antialias,
  }));
  assert.equal(typeof drawing.software, 'boolean');
  assert.equal(drawing.antialias, !drawing.software, JSON.stringify(drawing));
});

test('the startup file went to the page once; later calls get null', async () => {
  const again = await desktop.evaluate(() => window.__KESTRUNE_INTERNALS__.invoke('get_startup_file', {}));
  assert.equal(again, null);
});

test('set_window_title changes the real window title', async () => {
  const title = 'Деталь 1.stl — Kestrune';
  await desktop.evaluate((t) => window.__KESTRUNE_INTERNALS__.invoke('set_window_title', { title: t }), title);
  assert.equal(await desktop.windowTitle(), title);
});

test('failures reach the page as the bare error text', async () => {
  const errors = await desktop.evaluate(async () => {
    const h = window.__KESTRUNE_INTERNALS__;
    const text = (p) => p.then(() => 'resolved', (e) => e);
    return {
      jsonToRaw: await text(h.invoke('save_binary_file', { bytes: [1, 2] }, { headers: { 'x-file-path': '%2Ftmp%2Fx.bin' } })),
      noHeader: await text(h.invoke('save_binary_file', new Uint8Array([1]))),
      unconfirmed: await text(h.invoke('save_binary_file', new Uint8Array([1]), { headers: { 'x-file-path': '%2Ftmp%2Fx.bin' } })),
      unknown: await text(h.invoke('no_such_command', {})),
      badArgs: await text(h.invoke('set_window_title', { title: 5 })),
    };
  });
  assert.deepEqual(errors, {
    jsonToRaw: 'Ожидались бинарные данные',
    noHeader: 'Не указан путь сохранения (x-file-path)',
    unconfirmed: 'Некорректный путь: путь не выбран в диалоге сохранения',
    unknown: 'Команда не найдена: no_such_command',
    badArgs: 'Неверные аргументы команды set_window_title: значение «title» должно быть текстом',
  });
});

test('toggle_fullscreen twice returns true then false', async () => {
  const states = await desktop.evaluate(async () => {
    const h = window.__KESTRUNE_INTERNALS__;
    return [await h.invoke('toggle_fullscreen', {}), await h.invoke('toggle_fullscreen', {})];
  });
  assert.deepEqual(states, [true, false]);
});

test('the view refuses to navigate away from the app origin', async () => {
  await desktop.evaluate(() => { window.location.href = 'https://example.com/'; });
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await desktop.url(), 'kestrune://localhost/index.html');
  assert.equal(await desktop.evaluate(() => typeof window.__KESTRUNE_INTERNALS__), 'object');
});
