// The heavy-geometry analyses in the application: the defect overlay with its toast, its
// region list and the region fly-to; the deviation comparison against another tab with its
// legend and the automation report.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp({ width: 1440, height: 900 });
});
after(async () => { await browser?.close(); });

async function openFile(name, content, { newTab = false } = {}) {
  if (newTab) {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btn-new-tab')]);
    await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(content) });
  } else {
    await page.setInputFiles('#web-file-input', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(content) });
  }
  await page.waitForFunction((n) => document.title === `${n} — Kestrune`, name, { timeout: 60000 });
}

const FACES = ['f 1 4 3', 'f 1 3 2', 'f 5 6 7', 'f 5 7 8', 'f 1 2 6', 'f 1 6 5', 'f 4 8 7', 'f 4 7 3', 'f 1 5 8', 'f 1 8 4', 'f 2 3 7', 'f 2 7 6'];
const cubeObj = (s, faces = FACES) => `v 0 0 0\nv ${s} 0 0\nv ${s} ${s} 0\nv 0 ${s} 0\nv 0 0 ${s}\nv ${s} 0 ${s}\nv ${s} ${s} ${s}\nv 0 ${s} ${s}\n${faces.join('\n')}\n`;

const toastTexts = () => page.$$eval('#toast-stack .toast', (list) => list.map((t) => t.textContent));

test('the defect overlay lists the hole, flies to it and goes away on the second press', async () => {
  await openFile('holed.obj', cubeObj(20, FACES.slice(1)));
  await page.click('#btn-toggle-defects');
  await page.waitForFunction(() => [...document.querySelectorAll('#toast-stack .toast')].some((t) => t.textContent.startsWith('Подсвечено в 3D')));
  assert.ok((await toastTexts()).includes('Подсвечено в 3D: открытых рёбер — 3, неманифолдных — 0'));
  assert.equal(await page.$eval('#btn-toggle-defects', (b) => b.classList.contains('active')), true);
  const rows = await page.$$eval('#defect-regions .defect-region-btn', (list) => list.map((r) => r.textContent));
  assert.equal(rows.length, 1);
  assert.match(rows[0], /^Дыра: рёбер 3, длина /);
  const before = await page.evaluate(() => window.__v5Api.getCameraState().target);
  await page.click('#defect-regions .defect-region-btn');
  await page.waitForFunction((t) => {
    const now = window.__v5Api.getCameraState().target;
    return Math.hypot(now[0] - t[0], now[1] - t[1], now[2] - t[2]) > 1e-3;
  }, before);
  await page.click('#btn-toggle-defects');
  assert.equal(await page.$eval('#defect-regions', (e) => e.classList.contains('hidden')), true);
  assert.equal(await page.$eval('#btn-toggle-defects', (b) => b.classList.contains('active')), false);
});

test('a closed cube is reported watertight', async () => {
  await openFile('closed.obj', cubeObj(20));
  await page.click('#btn-toggle-defects');
  await page.waitForFunction(() => [...document.querySelectorAll('#toast-stack .toast')].some((t) => t.textContent.includes('Watertight')));
  await page.click('#btn-toggle-defects');
});

test('deviation against the other tab fills the legend and the automation report', async () => {
  await openFile('copy.obj', cubeObj(20), { newTab: true });
  await page.click('#btn-compare-deviation');
  await page.waitForFunction(() => !document.getElementById('deviation-hud').classList.contains('hidden'));
  const report = await page.evaluate(() => window.__v4Api.getDeviationReport());
  assert.equal(report.targetName, 'closed.obj');
  assert.ok(report.maxMm < 1e-6, `max ${report.maxMm}`);
  assert.equal(report.scaleMaxMm, 0.01);
  assert.equal(await page.textContent('#dev-hud-title'), 'Отклонение от «closed.obj»');
  assert.equal(await page.textContent('#dev-scale-max'), '0.010 мм');
  assert.match(await page.textContent('#dev-hud-stats'), /^Min: 0\.000 • Mean: 0\.000 • RMS: 0\.000 • Max: 0\.000 мм$/);
  await page.click('#btn-compare-deviation');
  assert.equal(await page.$eval('#deviation-hud', (e) => e.classList.contains('hidden')), true);
});
