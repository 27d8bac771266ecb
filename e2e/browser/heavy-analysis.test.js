// The heavy-geometry analyses in the application: the defect overlay with its toast, its
// region list and the region fly-to; the deviation comparison against another tab with its
// legend, the automation report and the "deviation" shading mode; the wall-thickness mode.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openModelFile, startBrowser } from '../support/browser.js';
import { decodePng } from '../support/png.js';
import { CUBE_OBJ_FACES, cubeObj } from '../support/models.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp({ width: 1440, height: 900 });
});
after(async () => { await browser?.close(); });

const toastTexts = () => page.$$eval('#toast-stack .toast', (list) => list.map((t) => t.textContent));

test('the defect overlay lists the hole, flies to it and goes away on the second press', async () => {
  await openModelFile(page, 'holed.obj', cubeObj(20, CUBE_OBJ_FACES.slice(1)));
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
  await openModelFile(page, 'closed.obj', cubeObj(20));
  await page.click('#btn-toggle-defects');
  await page.waitForFunction(() => [...document.querySelectorAll('#toast-stack .toast')].some((t) => t.textContent.includes('Watertight')));
  await page.click('#btn-toggle-defects');
});

test('deviation against the other tab fills the legend and the automation report', async () => {
  await openModelFile(page, 'copy.obj', cubeObj(20), { newTab: true });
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

const overlayHidden = () => !document.getElementById('loading-overlay').classList.contains('visible');
const hudShown = () => page.$eval('#deviation-hud', (e) => !e.classList.contains('hidden'));
const engineMode = () => page.evaluate(() => window.__v5Api.getShadingMode().engine);

test('the deviation map is the "deviation" mode: left and chosen again with its legend, another tab clears it', async () => {
  // Two tabs are open: closed.obj and the active copy.obj.
  await page.click('#btn-compare-deviation');
  await page.waitForFunction(() => window.__v5Api.getShadingMode().engine === 'deviation');
  await page.waitForFunction(overlayHidden);
  assert.equal(await hudShown(), true);
  assert.equal(await page.$eval('#sel-shading', (e) => e.value), 'deviation', 'the selector follows');
  assert.deepEqual(await page.evaluate(() => window.__v5Api.setShadingMode('zebra')), { ui: 'zebra', engine: 'zebra' });
  assert.equal(await hudShown(), false, 'the legend goes with the mode');
  assert.deepEqual(await page.evaluate(() => window.__v5Api.setShadingMode('deviation')), { ui: 'deviation', engine: 'deviation' });
  assert.equal(await hudShown(), true, 'the kept map comes back with its legend');
  assert.equal(await page.textContent('#dev-hud-title'), 'Отклонение от «closed.obj»');
  await page.evaluate(() => window.__v5Api.activateTabIndex(0));
  await page.waitForFunction(() => document.title === 'closed.obj — Kestrune');
  assert.equal(await engineMode(), 'pbr', 'another model leaves the analysis mode');
  assert.equal(await hudShown(), false);
});

// A hollow box (2 mm walls of a 100 mm cube) with every face cut into n × n squares; the inner
// box is turned inside out, facing the cavity.
function hollowBoxObj(n = 6) {
  const lines = [];
  let count = 0;
  const box = (h, inward) => {
    for (let a = 0; a < 3; a += 1) {
      for (const s of [1, -1]) {
        const b = (a + 1) % 3, c = (a + 2) % 3;
        const at = (u, v) => {
          const p = [0, 0, 0];
          p[a] = s * h;
          p[b] = (2 * u / n - 1) * h;
          p[c] = (2 * v / n - 1) * h;
          lines.push(`v ${p.join(' ')}`);
          return ++count;
        };
        for (let i = 0; i < n; i += 1) {
          for (let j = 0; j < n; j += 1) {
            const q = [at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)];
            const flip = (s < 0) !== inward;
            const tri = (x, y, z) => lines.push(flip ? `f ${x} ${z} ${y}` : `f ${x} ${y} ${z}`);
            tri(q[0], q[1], q[2]);
            tri(q[0], q[2], q[3]);
          }
        }
      }
    }
  };
  box(50, false);
  box(48, true);
  return `${lines.join('\n')}\n`;
}

// Mean colour of a patch on the framed box's left face, after the next two frames.
async function middleColour() {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const { width, height, pixels } = decodePng(await page.locator('#viewport-stage').screenshot());
  const sum = [0, 0, 0];
  let n = 0;
  const [cx, cy] = [Math.floor(0.35 * width), Math.floor(0.55 * height)];
  for (let y = cy - 15; y < cy + 15; y += 1) {
    for (let x = cx - 15; x < cx + 15; x += 1) {
      for (let k = 0; k < 3; k += 1) sum[k] += pixels[4 * (y * width + x) + k];
      n += 1;
    }
  }
  return sum.map((v) => v / n);
}

test('"btn-toggle-thickness" colours a hollow box by its 2 mm wall and toggles back to pbr', async () => {
  await openModelFile(page, 'hollow.obj', hollowBoxObj());
  const [r0, g0] = await middleColour();
  await page.click('#btn-toggle-thickness');
  await page.waitForFunction(() => window.__v5Api.getShadingMode().engine === 'thickness');
  await page.waitForFunction(overlayHidden);
  assert.equal(await page.$eval('#btn-toggle-thickness', (b) => b.classList.contains('active')), true);
  // 2 mm against the 13.9 mm reference is a third of the way from red to amber: red leads.
  const [r, g, b] = await middleColour();
  assert.ok(r > 1.6 * g && r > 2 * b, `thin-wall colour on the face: ${[r, g, b].map(Math.round)}`);
  assert.ok(r0 < 1.3 * g0, `before, the box has its own grey: ${[r0, g0].map(Math.round)}`);
  await page.click('#btn-toggle-thickness');
  assert.equal(await engineMode(), 'pbr');
  assert.deepEqual(await toastTexts().then((list) => list.filter((t) => t.startsWith('Ошибка'))), []);
});
