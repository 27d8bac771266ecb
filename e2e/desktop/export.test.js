// Saving an export in the real host: the native save dialog, the write, and the file opened again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop } from '../support/desktop.js';
import { tetrahedronStl } from '../support/models.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-export-'));
const model = join(folder, 'part.stl');
const saved = join(folder, 'saved-part.glb');
writeFileSync(model, tetrahedronStl('part', 10));
let desktop;

before(async () => {
  desktop = await startDesktop([model]);
  await desktop.waitFor(() => document.title === 'part.stl — Kestrune', 60000);
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

test('a GLB saved through the dialog is written where the user said and opens again', async () => {
  const triangles = await desktop.evaluate(() => window.__v5Api.getStats().triangles);
  await desktop.evaluate(() => { document.getElementById('exp-glb').click(); });
  await desktop.answerFileDialog('Сохранить как .GLB', saved);
  await desktop.waitFor(() => [...document.querySelectorAll('#toast-stack .toast.ok')]
    .some((t) => t.textContent.startsWith('Сохранено: ')), 20000);
  assert.ok(existsSync(saved));
  const bytes = readFileSync(saved);
  assert.equal(bytes.toString('latin1', 0, 4), 'glTF');

  assert.equal(await desktop.evaluate((path) => window.__v4Api.openPath(path), saved), true);
  assert.equal(await desktop.evaluate(() => document.title), 'saved-part.glb — Kestrune');
  assert.equal(await desktop.evaluate(() => window.__v5Api.getStats().triangles), triangles);
});
