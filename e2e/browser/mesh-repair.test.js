// The mesh repair in the application: the button closes a hole and re-orients a flipped face,
// the report card lists the fixes; Ctrl+Z and the card's button put the geometry from before
// back, also under a level of detail; a clean model is left alone and says so.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openModelFile, startBrowser } from '../support/browser.js';
import { CUBE_OBJ_FACES, cubeObj } from '../support/models.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp({ width: 1440, height: 900 });
});
after(async () => { await browser?.close(); });

const waitToast = (prefix) => page.waitForFunction(
  (p) => [...document.querySelectorAll('#toast-stack .toast')].find((t) => t.textContent.startsWith(p))?.textContent,
  prefix,
).then((handle) => handle.jsonValue());
const stats = () => page.evaluate(() => window.__v5Api.getStats());
const triangles = () => page.evaluate(() => window.__v5Api.getStats().triangles);
const undoEnabled = () => page.$eval('#btn-repair-undo', (b) => !b.disabled);

test('the repair closes a hole and re-orients a face; Ctrl+Z and the card button undo it', async () => {
  // The first face is missing, face 3 ("f 5 6 7") is wound against its neighbours.
  const faces = CUBE_OBJ_FACES.slice(1).map((f) => (f === 'f 5 6 7' ? 'f 5 7 6' : f));
  await openModelFile(page, 'broken.obj', cubeObj(20, faces));
  const broken = await stats();
  assert.equal(broken.openEdges, 3);
  assert.equal(broken.triangles, 11);

  await page.click('#btn-repair-mesh');
  const text = await waitToast('Ремонт завершён: ');
  assert.match(text, /^Ремонт завершён: зашито дыр: 1 \(\+1 треуг\.\), выровнено нормалей: 1, склеено вершин: \d+$/);
  const repaired = await stats();
  assert.equal(repaired.openEdges, 0);
  assert.equal(repaired.isWatertight, true);
  assert.equal(repaired.triangles, 12);
  assert.ok(repaired.volume > 0, `outward volume ${repaired.volume}`);
  const rows = await page.$$eval('#repair-report-rows .stat-row', (list) => list.map((r) => r.textContent));
  assert.ok(rows.includes('Зашито дыр1 (+1 треуг.)'), rows.join(' | '));
  assert.ok(rows.includes('Выровнено нормалей1'), rows.join(' | '));
  assert.equal(await undoEnabled(), true);

  await page.keyboard.press('Control+KeyZ');
  await waitToast('Ремонт отменён');
  const undone = await stats();
  assert.equal(undone.openEdges, 3);
  assert.equal(undone.triangles, 11);
  assert.equal(await undoEnabled(), false);

  const again = await page.evaluate(() => window.__v5Api.runRepair());
  assert.equal(again.changed, true);
  assert.equal(again.report.holesFilled, 1);
  assert.equal(again.stats.openEdges, 0);
  // A level of detail shown over the repaired model keeps the undo; the undo brings full resolution.
  await page.evaluate(() => window.__v5Api.applyLod(0.5));
  assert.equal(await undoEnabled(), true);
  await page.click('#btn-repair-undo');
  await page.waitForFunction(() => window.__v5Api.getStats().openEdges === 3);
  assert.equal(await triangles(), 11);
});

test('a clean cube is left alone and the repair says so', async () => {
  await openModelFile(page, 'clean.obj', cubeObj(20));
  const result = await page.evaluate(() => window.__v5Api.runRepair());
  assert.equal(result.changed, false);
  await waitToast('Геометрия уже чистая — исправлений не требуется.');
  assert.equal(await undoEnabled(), false);
  assert.equal((await stats()).openEdges, 0);
});
