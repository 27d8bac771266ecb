// CAD files in the real host: a STEP on the command line is tessellated by the CAD worker, and a
// BREP cut to half its size, on which OpenCascade never finishes, is cancelled from the busy
// overlay, after which the next STEP opens.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop } from '../support/desktop.js';
import { writeStep } from '../../tests/fixtures/cad/step-writer.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-cad-'));
const block = join(folder, 'block.step');
const half = join(folder, 'half.brep');
const next = join(folder, 'next.step');
const box = readFileSync(new URL('../../tests/fixtures/cad/box-10x20x30.brep', import.meta.url));
writeFileSync(block, writeStep({ parts: { BLOCK: { solids: [{ box: [20, 10, 5] }] } }, root: 'BLOCK' }));
writeFileSync(next, writeStep({ parts: { PIN: { solids: [{ cylinder: [3, 20] }] } }, root: 'PIN' }));
writeFileSync(half, box.subarray(0, Math.floor(box.length / 2)));
let desktop;

before(async () => {
  desktop = await startDesktop([block]);
  await desktop.waitFor(() => document.documentElement.dataset.booted === 'true', 60000);
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

test('a STEP on the command line opens through the CAD worker', async () => {
  await desktop.waitFor(() => document.title === 'block.step — Kestrune', 60000);
  assert.equal(await desktop.evaluate(() => document.getElementById('status-main').textContent), 'block.step (OpenCASCADE (WASM B-Rep))');
  assert.equal(await desktop.evaluate(() => window.__v5Api.getStats().triangles), 12);
});

test('a tessellation that never ends is cancelled from the busy overlay and the next STEP opens', async () => {
  await desktop.evaluate(() => {
    window.toasts = [];
    new MutationObserver((records) => {
      for (const record of records) for (const node of record.addedNodes) window.toasts.push(node.textContent);
    }).observe(document.getElementById('toast-stack'), { childList: true });
  });
  await desktop.evaluate((path) => { window.__v4Api.openPath(path); }, half);
  await desktop.waitFor(() => document.getElementById('loading-text').textContent === 'Тесселяция твердотельной модели (OpenCASCADE)…'
    && !document.getElementById('btn-loading-cancel').classList.contains('hidden'), 30000);
  await desktop.evaluate(() => document.getElementById('btn-loading-cancel').click());
  await desktop.waitFor(() => !document.getElementById('loading-overlay').classList.contains('visible'), 15000);
  assert.deepEqual(await desktop.evaluate(() => window.toasts), ['Открытие модели отменено']);
  assert.equal(await desktop.evaluate(() => document.title), 'block.step — Kestrune');

  assert.equal(await desktop.evaluate((path) => window.__v4Api.openPath(path), next), true);
  assert.equal(await desktop.windowTitle(), 'next.step — Kestrune');
});
