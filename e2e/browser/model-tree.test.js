// The model tree panel in the running application: the demonstration's rows, selection from a
// row and from the viewport, Escape and a background click clearing it, hiding from a row, the
// filter, and a 20 000-node tree of which only the scrolled window of rows is in the document.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp();
  await page.click('#welcome-demo-btn');
  await page.waitForFunction(() => document.querySelectorAll('#tree-container .tree-row').length > 1);
});
after(async () => { await browser?.close(); });

const rowLabels = () => page.$$eval('#tree-container .tree-row .tree-label', (els) => els.map((el) => el.textContent));
const selectedLabel = () => page.$eval('#tree-container', (c) => c.querySelector('.tree-row.selected .tree-label')?.textContent ?? null);

test('a row click selects the part, F frames it, Escape clears; hiding from the row hides the part', async () => {
  const labels = await rowLabels();
  const part = labels[5];
  await page.click('#tree-container .tree-row:nth-child(6) .tree-label');
  assert.equal(await selectedLabel(), part);
  // The model was framed when it was shown; F with the part selected moves the orbit target
  // away from the model centre, F without a selection brings it back exactly.
  const modelTarget = (await page.evaluate(() => window.__v5Api.getCameraState())).target;
  await page.keyboard.press('KeyF');
  await page.waitForFunction((r) => Math.hypot(...window.__v5Api.getCameraState().target.map((v, i) => v - r[i])) > 1e-3, modelTarget);
  await page.keyboard.press('Escape');
  assert.equal(await selectedLabel(), null);
  await page.keyboard.press('KeyF');
  await page.waitForFunction((r) => Math.hypot(...window.__v5Api.getCameraState().target.map((v, i) => v - r[i])) < 1e-9, modelTarget);

  await page.hover('#tree-container .tree-row:nth-child(3)');
  await page.click('#tree-container .tree-row:nth-child(3) [data-action="visibility"]');
  const hidden = await page.$eval('#tree-container .tree-row:nth-child(3)', (row) => [row.classList.contains('hidden-node'), row.querySelector('[data-action="visibility"]').title]);
  assert.deepEqual(hidden, [true, 'Показать']);
  await page.click('#btn-tree-show-all');
  assert.equal(await page.$$eval('#tree-container .tree-row.hidden-node', (rows) => rows.length), 0);
});

test('a click on the model selects the part under it; a click on the background clears', async () => {
  const box = await page.$eval('#viewport-stage canvas.viewport-canvas', (c) => { const r = c.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  await page.mouse.click(box.x + box.w / 2, box.y + box.h / 2);
  assert.notEqual(await selectedLabel(), null, 'the demonstration covers the centre of the view');
  await page.mouse.click(box.x + 5, box.y + 5);
  assert.equal(await selectedLabel(), null);
});

test('a 20 000-node tree keeps only the scrolled window of rows in the document; the filter finds deep parts', async () => {
  const seen = await page.evaluate(async () => {
    const { ModelTreePanel, TREE_ROW_HEIGHT } = await import('/viewer/shell/tree-panel.js');
    const container = document.createElement('div');
    container.style.cssText = 'position:fixed;left:0;top:0;width:260px;height:480px;overflow:auto';
    document.body.appendChild(container);
    const selected = [];
    const panel = new ModelTreePanel(container, { onSelect: (u) => selected.push(u), onFocus() {}, onToggleVisible() {}, onIsolate() {} });
    const leaf = (name) => ({ uuid: name, name, kind: 'mesh', visible: true, triangles: 12, children: [] });
    const groups = Array.from({ length: 200 }, (_, g) => ({
      uuid: `g${g}`, name: `Узел ${g}`, kind: 'group', visible: true, triangles: 1188,
      children: Array.from({ length: 99 }, (_, p) => leaf(`Деталь ${g}-${p}`)),
    }));
    panel.setTree([{ uuid: 'root', name: 'Сборка', kind: 'group', visible: true, triangles: 237600, children: groups }]);
    const drawn = () => container.querySelectorAll('.tree-row').length;
    const labels = () => [...container.querySelectorAll('.tree-label')].map((el) => el.textContent);
    const atStart = drawn();
    container.scrollTop = container.scrollHeight;
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const atEnd = { drawn: drawn(), last: labels().at(-1), height: container.scrollHeight / TREE_ROW_HEIGHT };
    container.querySelector('.tree-row:last-child .tree-label').click();
    panel.setFilter(' деталь 173-98 ');
    const filtered = labels();
    container.remove();
    return { atStart, atEnd, filtered, selected };
  });
  assert.ok(seen.atStart > 10 && seen.atStart < 100, `rows in the document at the top: ${seen.atStart}`);
  assert.ok(seen.atEnd.drawn < 100, `rows in the document at the end: ${seen.atEnd.drawn}`);
  assert.equal(seen.atEnd.height, 20001);
  assert.equal(seen.atEnd.last, 'Деталь 199-98');
  assert.deepEqual(seen.selected, ['Деталь 199-98']);
  assert.deepEqual(seen.filtered, ['Сборка', 'Узел 173', 'Деталь 173-98']);
});
