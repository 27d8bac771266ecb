// CAD jobs that never end in the application: OpenCascade spins forever on a BREP cut to half
// its size. The busy overlay's cancel button stops it, a newer open replaces it, and left alone
// the watchdog fails it with a Russian message; every time the next STEP opens.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startBrowser } from '../support/browser.js';
import { writeStep } from '../../tests/fixtures/cad/step-writer.js';
import { cadLimitMs } from '../../viewer/loading/cad/cad-worker-client.js';

const BOX_BREP = readFileSync(new URL('../../tests/fixtures/cad/box-10x20x30.brep', import.meta.url));
const HALF_BREP = BOX_BREP.subarray(0, Math.floor(BOX_BREP.length / 2));
const BLOCK_STEP = Buffer.from(writeStep({ parts: { BLOCK: { solids: [{ box: [20, 10, 5] }] } }, root: 'BLOCK' }));
const TESSELLATING = 'Тесселяция твердотельной модели (OpenCASCADE)…';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp();
  // Every toast shown from now on, as [kind, text].
  await page.evaluate(() => {
    window.toasts = [];
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) window.toasts.push([node.className.replace('toast ', ''), node.textContent]);
      }
    }).observe(document.getElementById('toast-stack'), { childList: true });
  });
});
after(async () => { await browser?.close(); });

/** Picks a file in the browser's open dialog; the open runs on. */
async function pick(name, buffer) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btn-open')]);
  await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer });
}

const waitForTitle = (name) => page.waitForFunction((n) => document.title === `${n} — Kestrune`, name, { timeout: 60000 });
const waitForTessellation = () => page.waitForFunction((text) => document.getElementById('loading-text').textContent === text
  && document.getElementById('loading-overlay').classList.contains('visible'), TESSELLATING, { timeout: 60000 });
const overlayShown = () => page.evaluate(() => document.getElementById('loading-overlay').classList.contains('visible'));
const takeToasts = () => page.evaluate(() => window.toasts.splice(0));

test('the cancel button stops a tessellation that never ends; the previous model stays and a STEP opens next', async () => {
  await pick('block.step', BLOCK_STEP);
  await waitForTitle('block.step');
  await takeToasts();

  await pick('half.brep', HALF_BREP);
  await waitForTessellation();
  assert.equal(await page.isVisible('#btn-loading-cancel'), true);
  await page.click('#btn-loading-cancel');
  await page.waitForFunction(() => !document.getElementById('loading-overlay').classList.contains('visible'));
  assert.deepEqual(await takeToasts(), [['info', 'Открытие модели отменено']]);
  assert.equal(await page.title(), 'block.step — Kestrune');
  assert.equal(await page.textContent('#status-main'), 'block.step (OpenCASCADE (WASM B-Rep))');

  await pick('again.step', BLOCK_STEP);
  await waitForTitle('again.step');
  assert.deepEqual(await takeToasts(), []);
});

test('a newer open does not wait behind a tessellation that never ends', async () => {
  await pick('half.brep', HALF_BREP);
  await waitForTessellation();
  await pick('next.step', BLOCK_STEP);
  await waitForTitle('next.step');
  assert.equal(await overlayShown(), false);
  assert.deepEqual(await takeToasts(), []);
});

test('left alone, the tessellation fails by the watchdog with a Russian message and the next STEP opens', { timeout: 180000 }, async () => {
  const seconds = Math.ceil(cadLimitMs(HALF_BREP.length) / 1000);
  await pick('half.brep', HALF_BREP);
  await waitForTessellation();
  await page.waitForFunction(() => window.toasts.length > 0, null, { timeout: 2 * seconds * 1000 + 30000 });
  assert.deepEqual(await takeToasts(), [['err',
    `Ошибка открытия: OpenCASCADE не ответил за ${seconds} с: разбор файла остановлен (файл, вероятно, повреждён или обрезан).`]]);
  assert.equal(await overlayShown(), false);
  assert.equal(await page.title(), 'next.step — Kestrune');

  await pick('after.step', BLOCK_STEP);
  await waitForTitle('after.step');
  assert.deepEqual(page.errors, []);
});
