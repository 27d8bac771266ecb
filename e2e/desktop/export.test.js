// Saving in the real host through the native save dialog: a GLB export opened again, and an
// inspection project that finds its model after both were moved, but never outside its folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, renameSync, rmSync, existsSync } from 'node:fs';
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

test('a project saved beside its model opens the model by name after both moved, and restores the camera', async () => {
  const first = join(folder, 'first');
  const moved = join(folder, 'moved');
  mkdirSync(first);
  writeFileSync(join(first, 'gear.stl'), tetrahedronStl('gear', 30));
  assert.equal(await desktop.evaluate((path) => window.__v4Api.openPath(path), join(first, 'gear.stl')), true);
  await desktop.evaluate(() => window.__v5Api.setCameraPosition([40, 30, 50], [1, 2, 3]));
  await desktop.evaluate(() => { document.getElementById('exp-project').click(); });
  await desktop.answerFileDialog('Сохранить как .V3DPROJ', join(first, 'job.v3dproj'));
  await desktop.waitFor(() => [...document.querySelectorAll('#toast-stack .toast.ok')]
    .some((t) => t.textContent.endsWith('job.v3dproj')), 20000);
  assert.equal(JSON.parse(readFileSync(join(first, 'job.v3dproj'), 'utf8')).modelPath, join(first, 'gear.stl'));
  renameSync(first, moved);

  await desktop.evaluate(() => window.__v5Api.closeTabIndex(0));
  await desktop.evaluate(() => document.querySelectorAll('#toast-stack .toast').forEach((t) => t.remove()));
  assert.equal(await desktop.evaluate((path) => window.__v4Api.openPath(path), join(moved, 'job.v3dproj')), true);
  assert.equal(await desktop.evaluate(() => document.title), 'gear.stl — Kestrune');
  assert.equal(await desktop.evaluate(() => window.__v5Api.getActiveRootState().currentFilePath), join(moved, 'gear.stl'));
  const camera = await desktop.evaluate(() => window.__v5Api.getCameraState());
  camera.position.forEach((v, i) => assert.ok(Math.abs(v - [40, 30, 50][i]) < 1e-6, `camera ${camera.position}`));
  assert.ok((await desktop.evaluate(() => [...document.querySelectorAll('#toast-stack .toast.ok')].map((t) => t.textContent)))
    .includes('Проект инспекции загружен (0 зам., 0 мет.)'));

  // A stored name that climbs out of the folder is cut to its last part: the file above is not read.
  writeFileSync(join(folder, 'secret.stl'), tetrahedronStl('secret', 5));
  writeFileSync(join(moved, 'escape.v3dproj'), JSON.stringify({ format: 'kestrune-project', modelPath: null, relativeModelName: '../secret.stl' }));
  assert.equal(await desktop.evaluate((path) => window.__v4Api.openPath(path), join(moved, 'escape.v3dproj')), false);
  assert.ok((await desktop.evaluate(() => [...document.querySelectorAll('#toast-stack .toast.err')].map((t) => t.textContent)))
    .includes('Ошибка открытия: Исходная модель из проекта не найдена: ../secret.stl'));
  assert.equal(await desktop.evaluate(() => document.title), 'gear.stl — Kestrune');
});
