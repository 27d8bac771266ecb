// Model paths on the command line: each file in its own tab with the first active, and a clear
// toast for a path that names nothing or a folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop } from '../support/desktop.js';
import { tetrahedronStl } from '../support/models.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-args-'));
const first = join(folder, 'first.stl');
const second = join(folder, 'second.stl');
const missing = join(folder, 'gone.stl');
const subfolder = join(folder, 'models');
writeFileSync(first, tetrahedronStl('first', 10));
writeFileSync(second, tetrahedronStl('second', 20));
mkdirSync(subfolder);
let desktop;

before(async () => {
  desktop = await startDesktop([missing, first, subfolder, second]);
  await desktop.waitFor(() => document.documentElement.dataset.booted === 'true', 60000);
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

test('every model path opens in its own tab, the first active; bad paths are named in toasts', async () => {
  assert.equal(await desktop.evaluate(() => window.__v5Api.getOpenTabsCount()), 2);
  assert.equal(await desktop.windowTitle(), 'first.stl — Kestrune');
  const tabs = await desktop.evaluate(() => [...document.querySelectorAll('#model-tabs-list .tab-name')].map((t) => t.textContent));
  assert.deepEqual(tabs, ['first.stl', 'second.stl']);
  const toasts = await desktop.evaluate(() => [...document.querySelectorAll('#toast-stack .toast.err')].map((t) => t.textContent));
  assert.ok(toasts.includes(`Файл не найден: ${missing}`), toasts.join(' | '));
  assert.ok(toasts.includes(`Это папка, а не файл модели: ${subfolder}`), toasts.join(' | '));
});
