// Sections in headless Chromium: the stencil caps of two planes, each clipped by the other
// (pixels of the cap colour), and the section feature in the application (the C key, the pane,
// the section numbers and the DXF of the automation interface). Which planes clip each cap is
// held by the unit test of the cap renderer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';
import { boxStl } from '../support/models.js';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

// Red cap: red well above green and blue; the model is blue, the background dark.
const isCap = ([r, g, b]) => r > 90 && r > g + 50 && r > b + 50;

test('with two planes each cut face gets its cap, limited to the solid by the stencil', async () => {
  const page = await browser.open('/e2e/browser/pages/sections.html', { width: 640, height: 480 });
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  await page.evaluate(() => window.sectionsPage.showCube());
  // Cube [-1, 1] × [0, 2] × [-1, 1]; X plane at x = 0 and Z plane at z = 0, keeping x < 0 and z < 0.
  const state = { enabled: true, xEnabled: true, zEnabled: true, yEnabled: false, xPos: 0.5, zPos: 0.5, capEnabled: true, showHelpers: false, capColor: '#e05252' };
  await page.evaluate((s) => window.sectionsPage.setClipping(s), state);
  const points = {
    xCap: [0, 1, -0.5], // on the X cut face of the part that stays
    zCap: [-0.5, 1, 0], // on the Z cut face
    xSquareAbove: [0, 2.4, -0.5], // the X cap square above the solid: no stencil there
    zSquareAside: [-1.4, 1, 0], // the Z cap square beside the solid
  };
  const colors = await page.evaluate((p) => window.sectionsPage.colorsAt(Object.values(p)), points);
  const byName = Object.fromEntries(Object.keys(points).map((name, i) => [name, colors[i]]));
  assert.ok(isCap(byName.xCap), `X cap ${byName.xCap}`);
  assert.ok(isCap(byName.zCap), `Z cap ${byName.zCap}`);
  assert.ok(!isCap(byName.xSquareAbove), `X square above the solid ${byName.xSquareAbove}`);
  assert.ok(!isCap(byName.zSquareAside), `Z square beside the solid ${byName.zSquareAside}`);

  await page.evaluate((s) => window.sectionsPage.setClipping({ ...s, capEnabled: false }), state);
  const open = await page.evaluate((p) => window.sectionsPage.colorsAt([p.xCap, p.zCap]), points);
  assert.ok(open.every((c) => !isCap(c)), `no caps with caps off: ${open}`);
  assert.deepEqual(page.errors, []);
});

test('in the application C and the pane drive the section, whose numbers and DXF follow', async () => {
  const page = await browser.openApp();
  const api = (expr) => page.evaluate(expr);
  assert.equal(await page.$eval('#btn-clip', (b) => b.disabled), false);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btn-open')]);
  await chooser.setFiles({ name: 'plate.stl', mimeType: 'model/stl', buffer: boxStl(40, 10, 20) });
  await page.waitForFunction(() => document.title === 'plate.stl — Kestrune', null, { timeout: 60000 });

  await assert.rejects(api(() => window.__v4Api.exportSectionDXFText()), /No active clip plane/);
  await page.keyboard.press('c');
  assert.equal((await api(() => window.__v5Api.getClippingState())).enabled, true);
  assert.ok(await page.$eval('#pane-clip', (p) => p.classList.contains('active')), 'C opens the section tab');
  assert.ok(await page.$eval('#chk-clip-master', (c) => c.checked));
  assert.ok(await page.$eval('#btn-clip', (b) => b.classList.contains('active')));
  // X cut of the Z-up plate: a 10 × 20 rectangle (file Z is up).
  await page.waitForFunction(() => document.getElementById('val-section-area').textContent === '200.00 мм²');
  assert.equal(await page.textContent('#val-section-perimeter'), '60.00 мм');

  // The slider moves the plane and sets the axis; Y cuts the plate across its height: 40 × 10.
  await page.$eval('#inp-clip-y', (s) => { s.value = '0.3'; s.dispatchEvent(new Event('input', { bubbles: true })); });
  const clip = await api(() => window.__v5Api.getClippingState());
  assert.deepEqual([clip.yEnabled, clip.yPos, clip.enabled], [true, 0.3, true]);
  await page.click('#chk-clip-x');
  await page.waitForFunction(() => document.getElementById('val-section-area').textContent === '400.00 мм²');

  const dxf = await api(() => window.__v4Api.exportSectionDXFText());
  assert.deepEqual([dxf.polylines, dxf.segments], [1, 8]);
  assert.match(dxf.text, /^0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n\$ACADVER\r\n1\r\nAC1009\r\n/);
  const svg = await api(() => window.__v4Api.exportSectionSVGText());
  assert.match(svg.text, /<title>plate — Section Y \(40\.00 x 10\.00 mm\)<\/title>/);

  // In a browser the file is a download under the stem, axis and extension, then the toasts.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btn-export-section-svg')]);
  assert.equal(download.suggestedFilename(), 'plate_section_y.svg');
  await page.waitForFunction(() => [...document.querySelectorAll('#toast-stack .toast.ok')]
    .some((t) => t.textContent === 'Вектор среза экспортирован (.SVG): 1 контур(ов)'));

  await page.click('[data-capcol="#58a6ff"]');
  assert.equal((await api(() => window.__v5Api.getClippingState())).capColor, '#58a6ff');
  assert.ok(await page.$eval('[data-capcol="#58a6ff"]', (b) => b.classList.contains('active')));
  await page.click('#btn-clip-reset');
  const reset = await api(() => window.__v5Api.getClippingState());
  assert.deepEqual([reset.enabled, reset.xEnabled, reset.yEnabled, reset.capColor], [false, true, false, '#58a6ff']);
  await page.click('#btn-export-section-dxf');
  await page.waitForFunction(() => [...document.querySelectorAll('#toast-stack .toast.err')]
    .some((t) => t.textContent === 'Сначала включите разрез модели (C), чтобы снять контур сечения.'));
  assert.deepEqual(page.errors, []);
});
