// Inspection projects in a plain browser: a project saved as a download and picked again gives
// back the saved state on a freshly opened model; hostile projects apply what is usable and warn.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startBrowser } from '../support/browser.js';
import { tetrahedronStl } from '../support/models.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp();
});
after(async () => { await browser?.close(); });

const stl = { name: 'part.stl', mimeType: 'model/stl', buffer: Buffer.from(tetrahedronStl('part', 10)) };
const projectFile = (text, name = 'part.v3dproj') => ({ name, mimeType: 'application/json', buffer: Buffer.from(text) });
const toasts = (kind) => page.$$eval(`#toast-stack .toast.${kind}`, (els) => els.map((e) => e.textContent));
const clearToasts = () => page.evaluate(() => document.querySelectorAll('#toast-stack .toast').forEach((t) => t.remove()));
const api = (name, ...args) => page.evaluate(([n, a]) => window.__v5Api[n](...a), [name, args]);

async function pick(file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btn-open')]);
  await chooser.setFiles(file);
  await page.waitForFunction(() => !document.getElementById('loading-overlay').classList.contains('visible'));
}

// The project without its save time, numbers to six decimals (the camera comes back through floats).
const withoutTime = (text) => JSON.parse(text, (key, value) => {
  if (key === 'savedAt') return null;
  return typeof value === 'number' ? Math.round(value * 1e6) / 1e6 || 0 : value;
});

test('a saved project opened on the model again restores the saved state', async () => {
  await pick(stl);
  await page.click('#btn-upaxis');
  const axisText = await page.textContent('#btn-upaxis');
  await page.click('#btn-grid');
  await api('setCameraPosition', [30, 25, 40], [1, 2, 3]);
  const saved = await api('serializeProjectText');

  await page.click('#btn-export');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exp-project')]);
  assert.equal(download.suggestedFilename(), 'part.v3dproj');
  const text = readFileSync(await download.path(), 'utf8');
  assert.deepEqual(withoutTime(text), withoutTime(saved));
  const project = JSON.parse(text);
  assert.deepEqual(Object.keys(project), ['format', 'version', 'savedAt', 'modelPath', 'relativeModelName', 'upAxis',
    'sourceUnit', 'displayUnit', 'cadQuality', 'transform', 'camera', 'view', 'clipping', 'measurements', 'annotations']);
  assert.deepEqual(Object.keys(project.view), ['shadingMode', 'envPreset', 'cavity', 'ssaoEnabled', 'ssaoIntensity', 'showEdges',
    'showGrid', 'showAxes', 'showBBox', 'toonOutline', 'contactShadow', 'watermarkBadge', 'printBed']);
  assert.equal(project.modelPath, null);
  assert.equal(project.relativeModelName, 'part.stl');
  assert.equal(project.upAxis, axisText === 'Z-Up' ? 'z' : 'y');
  assert.equal(project.view.showGrid, false);
  assert.deepEqual(project.camera.position.map(Math.round), [30, 25, 40]);
  assert.ok((await toasts('info')).includes('Внимание: несохранённая вкладка (например, распил) не привязана к файлу на диске — сначала экспортируйте модель в STL/GLB.'));
  assert.ok((await toasts('ok')).includes('Скачано: part.v3dproj'));

  // A fresh start: the tab closed, display toggles back, the model opened anew.
  await api('closeTabIndex', 0);
  await page.click('#btn-grid');
  await pick(stl);
  assert.notDeepEqual(withoutTime(await api('serializeProjectText')), withoutTime(saved));

  await clearToasts();
  await pick(projectFile(text));
  assert.deepEqual(await toasts('ok'), ['Состояние проекта .v3dproj применено к открытой модели']);
  assert.deepEqual(withoutTime(await api('serializeProjectText')), withoutTime(saved));
  assert.equal(await page.textContent('#btn-upaxis'), axisText);
  assert.equal(await page.$eval('#btn-grid', (el) => el.classList.contains('active')), false);
  assert.deepEqual(page.errors, []);
});

test('hostile projects apply their usable fields and name the skipped ones', async () => {
  const camera = { position: [12, 9, 15], target: [0, 1, 0], isOrtho: false, orthoZoom: 1 };
  const cases = [
    { name: 'infinite scale', body: '"transform": {"userScale": 1e999}', skipped: 'transform.userScale' },
    { name: 'zero quaternion', body: '"transform": {"userRotQuat": [0, 0, 0, 0]}', skipped: 'transform.userRotQuat' },
    { name: 'strings for numbers', body: '"transform": {"userScale": "3"}, "displayUnit": 5', skipped: 'displayUnit, transform.userScale' },
    { name: 'section out of range and a markup colour', body: '"clipping": {"xPos": 9, "capColor": "<b>x</b>"}', skipped: 'clipping.capColor' },
  ];
  for (const { name, body, skipped } of cases) {
    await clearToasts();
    await api('setCameraPosition', [1, 1, 1], [0, 0, 0]);
    await pick(projectFile(`{"format": "kestrune-project", "camera": ${JSON.stringify(camera)}, ${body}}`));
    assert.deepEqual(await toasts('info'), [`Проект открыт частично: повреждённые поля пропущены — ${skipped}`], name);
    assert.deepEqual(await toasts('ok'), ['Состояние проекта .v3dproj применено к открытой модели'], name);
    assert.deepEqual((await api('getCameraState')).position, camera.position, `${name}: the camera still came`);
    const transform = await api('getActiveRootState');
    assert.ok(transform.userScale > 0 && Number.isFinite(transform.userScale), name);
    assert.ok(Math.abs(Math.hypot(...transform.userRotQuat) - 1) < 1e-9, name);
  }

  await clearToasts();
  await pick(projectFile('{"format": "other"}'));
  assert.deepEqual(await toasts('err'), ['Ошибка открытия: Файл не является корректным проектом Kestrune (.v3dproj).']);
  assert.deepEqual(page.errors, []);
});
