// The open flow in the real host: command line, dropped paths and live reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop } from '../support/desktop.js';
import { tetrahedronStl } from '../support/models.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-open-'));
const model = join(folder, 'model.stl');
const dropped = join(folder, 'dropped.stl');
const notes = join(folder, 'notes.txt');
writeFileSync(model, tetrahedronStl('model', 10));
writeFileSync(dropped, tetrahedronStl('dropped', 20));
writeFileSync(notes, 'not a model');
let desktop;

before(async () => {
  desktop = await startDesktop([model]);
  await desktop.waitFor(() => document.documentElement.dataset.booted === 'true', 60000);
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

const toastTexts = () => desktop.evaluate(() => [...document.querySelectorAll('#toast-stack .toast')].map((t) => t.textContent));

test('a model on the command line opens with its name in the window title', async () => {
  assert.equal(await desktop.windowTitle(), 'model.stl — Kestrune');
  assert.equal(await desktop.evaluate(() => document.getElementById('file-name-text').textContent), 'model.stl');
  assert.equal(await desktop.evaluate(() => !document.getElementById('btn-live-watch').classList.contains('hidden')), true);
});

test('live reload keeps the camera and ignores a second change during the reload', async () => {
  assert.equal(await desktop.evaluate(() => window.__v5Api.setLiveWatch(true)), true);
  await desktop.evaluate(() => window.__v5Api.setCameraPosition([30, 25, 40], [1, 2, 3]));
  const before = await desktop.evaluate(() => window.__v5Api.getCameraState());
  writeFileSync(model, tetrahedronStl('model', 12));
  await desktop.waitFor(() => [...document.querySelectorAll('#toast-stack .toast')]
    .some((t) => t.textContent === 'Файл обновлён с диска (камера и разрез сохранены)'), 15000);
  const after = await desktop.evaluate(() => window.__v5Api.getCameraState());
  for (const key of ['position', 'target']) {
    after[key].forEach((v, i) => assert.ok(Math.abs(v - before[key][i]) < 1e-6, `${key}[${i}] ${v} vs ${before[key][i]}`));
  }
  assert.equal(await desktop.evaluate(() => window.__v5Api.getOpenTabsCount()), 1);

  // Two change events at once: the second arrives while the first reload runs and is dropped.
  await desktop.evaluate(() => document.querySelectorAll('#toast-stack .toast').forEach((t) => t.remove()));
  await desktop.evaluate((path) => {
    const h = window.__KESTRUNE_INTERNALS__;
    h.__emit('watched-file-changed', { path, size: 1, modifiedMs: 1 });
    h.__emit('watched-file-changed', { path, size: 2, modifiedMs: 2 });
  }, model);
  await desktop.waitFor(() => document.querySelector('#toast-stack .toast.ok'), 15000);
  await new Promise((r) => setTimeout(r, 1500));
  const reloads = (await toastTexts()).filter((t) => t === 'Файл обновлён с диска (камера и разрез сохранены)');
  assert.equal(reloads.length, 1);
  await desktop.evaluate(() => window.__v5Api.setLiveWatch(false));
});

test('files dragged from another window open the first registered one', async () => {
  await desktop.dragFiles([notes, dropped]);
  await desktop.waitFor(() => document.title === 'dropped.stl — Kestrune', 15000);
  assert.equal(await desktop.windowTitle(), 'dropped.stl — Kestrune');
  assert.equal(await desktop.evaluate(() => document.getElementById('drop-overlay').classList.contains('visible')), false);
});
