// The transform and explode cards in the running application with the demonstration assembly:
// scaling toasts, mirroring, laying a face on the floor from the P key, the pivot through the
// automation object, the scale reference, and the explode card (its geometry is in the unit tests).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp();
  await page.click('#welcome-demo-btn');
  await page.waitForFunction(() => window.__v5Api.getActiveRootState().hasLoadedModel);
  // Toasts fade after two seconds or so; every one shown is kept here.
  await page.evaluate(() => {
    window.shownToasts = [];
    new MutationObserver((records) => {
      for (const r of records) for (const node of r.addedNodes) window.shownToasts.push(node.textContent);
    }).observe(document.getElementById('toast-stack'), { childList: true });
  });
});
after(async () => { await browser?.close(); });

const lastToast = () => page.evaluate(() => window.shownToasts.at(-1) ?? null);
const rootState = () => page.evaluate(() => window.__v5Api.getActiveRootState());
const hints = () => page.$$eval('#viewport-hud-tl .hud-pill', (pills) => pills.map((p) => p.textContent));

test('scale presets, mirroring and the resets change the model and say what they did', async () => {
  await page.click('[data-command="transform.scale"][data-command-arg="10"]');
  assert.equal(await lastToast(), 'Масштаб применён: ×10');
  assert.equal((await rootState()).userScale, 10);
  await page.click('#btn-apply-target-mm');
  assert.equal(await lastToast(), 'Введите корректный целевой габарит в миллиметрах.');
  const sizeBefore = (await page.evaluate(() => window.__v5Api.getStats())).max;
  await page.evaluate(() => window.__v5Api.mirrorModel('x'));
  assert.equal(await lastToast(), 'Модель отзеркалена по оси X (нормали скорректированы)');
  const stats = await page.evaluate(() => window.__v5Api.getStats());
  assert.ok(Math.abs(stats.max[1] - sizeBefore[1]) < 1e-6 * sizeBefore[1], 'mirroring across X keeps the height');
  await page.click('#btn-reset-transform');
  assert.equal(await lastToast(), 'Масштаб, поворот и зеркалирование сброшены');
  assert.equal((await rootState()).userScale, 1);
});

test('P starts laying a face on the floor with its hint, Escape leaves it; the pivot and the scale reference', async () => {
  await page.keyboard.press('KeyP');
  assert.ok((await hints()).includes('Положить на грань: кликните любую плоскую грань модели (Esc — отмена)'));
  assert.equal(await page.$eval('#btn-place-face', (b) => b.classList.contains('active')), true);
  await page.keyboard.press('Escape');
  assert.equal((await hints()).some((h) => h.startsWith('Положить на грань')), false);

  await page.evaluate(() => window.__v5Api.setPivotPreset('center'));
  const state = await rootState();
  assert.equal(state.pivotPreset, 'center');
  assert.equal(state.showPivotGizmo, true);
  assert.equal(await page.$eval('#chk-show-pivot', (c) => c.checked), true);
  assert.equal(await lastToast(), 'Пивот (0,0,0) установлен: Пивот: Центр');

  assert.equal(await page.evaluate(() => window.__v5Api.getScaleRefWorldX()), 0);
  await page.click('#chk-scale-ref');
  const maxX = (await page.evaluate(() => window.__v5Api.getStats())).max[0];
  assert.ok(await page.evaluate(() => window.__v5Api.getScaleRefWorldX()) > maxX, 'the figure stands right of the model');
});

test('the demonstration assembly can be exploded from the slider, and the reset puts it back', async () => {
  assert.equal(await page.isVisible('#explode-card'), true);
  await page.$eval('#inp-explode', (slider) => {
    slider.value = '1';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  });
  assert.equal(await page.textContent('#explode-value'), '100%');
  await page.click('#btn-explode-reset');
  assert.equal(await page.textContent('#explode-value'), '0%');
  assert.equal(await page.$eval('#inp-explode', (slider) => slider.value), '0');
});
