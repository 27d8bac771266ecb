// Model statistics in the application: the three cards, the badge, the status bar, the mass
// choice and the background area/volume of large models.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp();
});
after(async () => { await browser?.close(); });

/** Binary STL of the given triangles (9 numbers each). */
function binaryStl(triangles) {
  const count = triangles.length / 9;
  const bytes = Buffer.alloc(84 + 50 * count);
  bytes.writeUInt32LE(count, 80);
  for (let t = 0; t < count; t += 1) {
    for (let k = 0; k < 9; k += 1) bytes.writeFloatLE(triangles[9 * t + k], 84 + 50 * t + 12 + 4 * k);
  }
  return bytes;
}

function boxTriangles(w, h, d) {
  const v = [[0, 0, 0], [w, 0, 0], [w, h, 0], [0, h, 0], [0, 0, d], [w, 0, d], [w, h, d], [0, h, d]];
  const faces = [0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5];
  return faces.flatMap((i) => v[i]);
}

/** A cube of side s, each face an n × n grid of outward-facing quads: 12 n² triangles. */
function gridCubeTriangles(s, n) {
  const faces = [
    [[s, 0, 0], [0, s, 0], [0, 0, s]], [[0, 0, 0], [0, 0, s], [0, s, 0]],
    [[0, s, 0], [0, 0, s], [s, 0, 0]], [[0, 0, 0], [s, 0, 0], [0, 0, s]],
    [[0, 0, s], [s, 0, 0], [0, s, 0]], [[0, 0, 0], [0, s, 0], [s, 0, 0]],
  ];
  const out = new Float32Array(12 * n * n * 9);
  let at = 0;
  const put = (o, u, v, i, j) => {
    for (let a = 0; a < 3; a += 1) out[at + a] = o[a] + (u[a] * i + v[a] * j) / n;
    at += 3;
  };
  for (const [o, u, v] of faces) {
    for (let i = 0; i < n; i += 1) {
      for (let j = 0; j < n; j += 1) {
        put(o, u, v, i, j); put(o, u, v, i + 1, j); put(o, u, v, i + 1, j + 1);
        put(o, u, v, i, j); put(o, u, v, i + 1, j + 1); put(o, u, v, i, j + 1);
      }
    }
  }
  return out;
}

async function openStl(name, triangles) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btn-open')]);
  await chooser.setFiles({ name, mimeType: 'model/stl', buffer: binaryStl(triangles) });
  await page.waitForFunction((n) => document.title === `${n} — Kestrune`, name, { timeout: 60000 });
}

const text = (id) => page.textContent(`#${id}`);

/** Records every text "stat-area" shows from now on. */
const watchArea = () => page.evaluate(() => {
  window.areaTexts = [];
  new MutationObserver(() => window.areaTexts.push(document.getElementById('stat-area').textContent))
    .observe(document.getElementById('stat-area'), { childList: true, characterData: true, subtree: true });
});

test('without a model every card value is a dash and the badge says so', async () => {
  for (const id of ['stat-dx', 'stat-area', 'stat-vol', 'stat-mass', 'stat-tris', 'stat-loader']) assert.equal(await text(id), '—', id);
  assert.equal(await text('stat-manifold-wrap'), 'Нет модели');
  assert.equal(await text('status-geo'), '');
  assert.equal(await page.evaluate(() => window.__v5Api.getStats()), null);
});

test('the demonstration, shown before any file, gets the exact pass with its topology', async () => {
  await page.click('#welcome-demo-btn');
  await page.waitForFunction(() => window.__v5Api.getStats() !== null, null, { timeout: 30000 });
  const stats = await page.evaluate(() => window.__v5Api.getStats());
  assert.equal(stats.statsComputing, false);
  assert.notEqual(stats.isWatertight, null);
  assert.ok(stats.surfaceArea > 0 && stats.volume > 0, `area ${stats.surfaceArea}, volume ${stats.volume}`);
  assert.notEqual(await text('stat-area'), 'Расчёт…');
});

test('a closed box shows its extents, area, volume, mass, counts and the watertight badge', async () => {
  await openStl('box.stl', boxTriangles(100, 100, 100));
  assert.equal(await text('stat-dx'), '100.00 мм');
  assert.equal(await text('stat-area'), '60\u00A0000 мм²');
  assert.equal(await text('stat-vol'), '1000.00 см³');
  assert.equal(await text('stat-mass'), '1.24 кг');
  assert.equal(await text('stat-tris'), '12');
  assert.equal(await text('stat-meshes'), '1');
  assert.equal(await text('stat-manifold-wrap'), '✓ Герметичное тело (Watertight / Manifold)');
  assert.match(await text('status-geo'), /^12 треуг\. • \d+ верш\. • 100\.00 мм × 100\.00 мм × 100\.00 мм$/);
  const stats = await page.evaluate(() => window.__v5Api.getStats());
  assert.deepEqual([stats.triangles, stats.isWatertight, stats.openEdges, stats.statsComputing], [12, true, 0, false]);
  assert.ok(Math.abs(stats.volume - 1e6) < 1e-3, `volume ${stats.volume}`);
  assert.deepEqual(page.errors, []);
});

test('steel instead of PLA multiplies the mass by 7.85 / 1.24 without a new statistics pass', async () => {
  const before = await page.evaluate(() => window.__v5Api.getStats());
  await page.selectOption('#sel-material-density', '7.85');
  assert.equal(await text('stat-mass'), '7.85 кг');
  await page.selectOption('#sel-infill', '0.5');
  assert.equal(await text('stat-mass'), '3.92 кг');
  assert.deepEqual(await page.evaluate(() => window.__v5Api.getStats()), before);
  await page.selectOption('#sel-material-density', '1.24');
  await page.selectOption('#sel-infill', '1');
});

test('above 40000 triangles area and volume show "Расчёт…" until the worker answers', async () => {
  await watchArea();
  await openStl('grid-cube.stl', gridCubeTriangles(100, 58));
  await page.waitForFunction(() => window.__v5Api.getStats()?.statsComputing === false, null, { timeout: 60000 });
  const shown = await page.evaluate(() => window.areaTexts);
  const computingAt = shown.indexOf('Расчёт…');
  assert.ok(computingAt >= 0, `texts: ${shown.join(' | ')}`);
  assert.equal(shown.at(-1), '60\u00A0000 мм²');
  assert.equal(await text('stat-vol'), '1000.00 см³');
  assert.equal(await text('stat-mass'), '1.24 кг');
  assert.equal(await text('stat-tris'), '40\u00A0368');
  assert.equal(await text('stat-manifold-wrap'), 'Геометрия загружена');
  assert.equal((await page.evaluate(() => window.__v5Api.getStats())).isWatertight, null);
});

test('above 250000 triangles the badge names a high-polygon mesh', async () => {
  await openStl('dense-cube.stl', gridCubeTriangles(100, 145));
  assert.equal(await text('stat-manifold-wrap'), 'Высокополигональный меш (>250k полиг.)');
  await page.waitForFunction(() => document.getElementById('stat-area').textContent !== 'Расчёт…', null, { timeout: 60000 });
  assert.equal(await text('stat-area'), '60\u00A0000 мм²');
  assert.equal(await text('stat-vol'), '1000.00 см³');
  assert.deepEqual(page.errors, []);
});
