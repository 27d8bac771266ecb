// The application in a plain browser: boot, the open flow, tabs and failures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { zipSync, strToU8 } from 'fflate';
import { startBrowser } from '../support/browser.js';
import { tetrahedronStl } from '../support/models.js';
import { writeStep } from '../../tests/fixtures/cad/step-writer.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp();
});
after(async () => { await browser?.close(); });

const stlFile = (name, size) => ({ name, mimeType: 'model/stl', buffer: Buffer.from(tetrahedronStl(name, size)) });
const text = (selector) => page.textContent(selector);
const tabNames = () => page.$$eval('#model-tabs-list .model-tab .tab-name', (els) => els.map((e) => e.textContent));
const activeTabName = () => page.$eval('#model-tabs-list .model-tab.active .tab-name', (e) => e.textContent).catch(() => null);
const errorToasts = () => page.$$eval('#toast-stack .toast.err', (els) => els.map((e) => e.textContent));

async function pick(buttonId, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(`#${buttonId}`)]);
  await chooser.setFiles(file);
}

async function waitIdle() {
  await page.waitForFunction(() => !document.getElementById('loading-overlay').classList.contains('visible'));
}

test('boot shows the welcome screen and the ready status', async () => {
  assert.equal(await page.isVisible('#welcome-overlay'), true);
  assert.equal(await text('#status-main'), 'Готов к работе');
  assert.equal(await page.isVisible('#file-pill'), false);
  assert.equal(await page.title(), 'Kestrune — Просмотрщик 3D и CAD моделей');
  assert.deepEqual(page.errors, []);
});

test('the demonstration opens as a tab without a file', async () => {
  await page.click('#welcome-demo-btn');
  assert.equal(await page.title(), 'Фланцевый узел (Демо) — Kestrune');
  assert.equal(await text('#file-size-text'), 'Сборка');
  assert.equal(await text('#file-fmt-badge'), 'STEP');
  assert.equal(await page.isVisible('#welcome-overlay'), false);
  assert.equal(await page.isVisible('#btn-live-watch'), false);
  assert.equal(await page.evaluate(() => window.__v5Api.getOpenTabsCount()), 1);
});

test('files picked in the browser open in the same tab or in new tabs', async () => {
  await pick('btn-open', stlFile('a.stl', 10));
  await waitIdle();
  assert.equal(await page.title(), 'a.stl — Kestrune');
  assert.equal(await page.evaluate(() => window.__v5Api.getOpenTabsCount()), 1, 'the demonstration tab was replaced');
  await pick('btn-new-tab', stlFile('b.stl', 20));
  await waitIdle();
  await pick('btn-new-tab', stlFile('c.stl', 30));
  await waitIdle();
  assert.deepEqual(await tabNames(), ['a.stl', 'b.stl', 'c.stl']);
  assert.equal(await activeTabName(), 'c.stl');
  assert.match(await text('#status-main'), /^c\.stl \(.+\)$/);

  await page.click('#model-tabs-list .model-tab:nth-child(2)');
  assert.equal(await activeTabName(), 'b.stl');
  await page.click('#model-tabs-list .model-tab:nth-child(2) .tab-close');
  assert.equal(await activeTabName(), 'a.stl', 'closing the active middle tab activates the one before it');
  assert.deepEqual(await tabNames(), ['a.stl', 'c.stl']);
});

test('a corrupt file fails with the open error and leaves the shown tab as it was', async () => {
  await pick('btn-open', { name: 'broken.glb', mimeType: 'model/gltf-binary', buffer: Buffer.from('not a glb file at all') });
  await page.waitForFunction(() => document.querySelector('#toast-stack .toast.err'));
  const [message] = await errorToasts();
  assert.match(message, /^Ошибка открытия: /);
  assert.equal(await page.title(), 'a.stl — Kestrune');
  assert.deepEqual(await tabNames(), ['a.stl', 'c.stl']);
});

test('a newer open wins over an older one still loading', async () => {
  await page.evaluate(() => document.querySelectorAll('#toast-stack .toast').forEach((t) => t.remove()));
  // The failing file open starts first; the demonstration starts in the same task, before
  // the older open has read a byte, so it is the newer request.
  await page.evaluate(() => {
    const input = document.getElementById('web-file-input');
    const files = new DataTransfer();
    files.items.add(new File([new Uint8Array(4096).fill(7)], 'slow.glb'));
    input.files = files.files;
    input.dispatchEvent(new Event('change'));
    document.getElementById('welcome-demo-btn').click();
  });
  await page.waitForTimeout(1500);
  assert.deepEqual(await errorToasts(), [], 'the older failing open shows nothing');
  assert.equal(await page.title(), 'Фланцевый узел (Демо) — Kestrune');
});

test('a ZIP in the browser opens its first registered entry', async () => {
  const zip = zipSync({
    '__MACOSX/._x.stl': strToU8('junk'),
    'readme.txt': strToU8('hello'),
    'parts/inner.zip': new Uint8Array([1, 2, 3]),
    'parts/Gear.STL': strToU8(tetrahedronStl('gear', 12)),
    'parts/other.stl': strToU8(tetrahedronStl('other', 5)),
  });
  await pick('btn-open', { name: 'pack.zip', mimeType: 'application/zip', buffer: Buffer.from(zip) });
  await waitIdle();
  assert.equal(await page.title(), 'Gear.STL — Kestrune');
});

test('changing the CAD quality re-reads a CAD solid in place', async () => {
  const step = writeStep({ parts: { RING: { color: [0.2, 0.5, 0.8], solids: [{ torus: [10, 3] }] } }, root: 'RING' });
  await pick('btn-open', { name: 'ring.step', mimeType: 'model/step', buffer: Buffer.from(step) });
  await page.waitForFunction(() => document.title === 'ring.step — Kestrune', null, { timeout: 60000 });
  await waitIdle();
  assert.equal(await page.isVisible('#cad-quality-card'), true);
  const tabs = await page.evaluate(() => window.__v5Api.getOpenTabsCount());
  const standard = await page.evaluate(() => window.__v5Api.inspectActiveMeshNormals().totalVerts);
  await page.click('#cad-quality-switcher [data-quality="fine"]');
  await page.waitForFunction((before) => window.__v5Api.inspectActiveMeshNormals().totalVerts > before, standard, { timeout: 60000 });
  await waitIdle();
  assert.equal(await page.evaluate(() => window.__v5Api.getOpenTabsCount()), tabs, 'the same tab was replaced');
  assert.equal(await page.getAttribute('#cad-quality-switcher [data-quality="fine"]', 'class'), 'btn btn-small active');
  await pick('btn-open', stlFile('plain.stl', 10));
  await waitIdle();
  assert.equal(await page.isVisible('#cad-quality-card'), false, 'the card shows only for CAD solids');
});

test('closing the last tabs restores the welcome screen and the base title', async () => {
  while (await page.evaluate(() => window.__v5Api.getOpenTabsCount()) > 0) {
    await page.evaluate(() => window.__v5Api.closeTabIndex(0));
  }
  assert.equal(await page.isVisible('#welcome-overlay'), true);
  assert.equal(await page.title(), 'Kestrune — Просмотрщик 3D и CAD моделей');
  assert.equal(await text('#status-main'), 'Готово');
  assert.equal(await page.isVisible('#file-pill'), false);
  assert.deepEqual(page.errors, []);
});
