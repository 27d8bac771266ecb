// Model files as big-model work meets them in the real host: a binary STL whose facet normals
// are all zero (many exporters write them so) is read on the STL worker and must shade, not
// draw as a black silhouette; the open of a big STL is cancelled from the busy overlay and the
// model shown before stays.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync, truncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop } from '../support/desktop.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-big-'));

// A closed box 40 × 30 × 20 as a binary STL with every facet normal 0 0 0.
function zeroNormalBoxStl() {
  const p = (x, y, z) => [x * 40, y * 30, z * 20];
  const quads = [
    [p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)], [p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)],
    [p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)], [p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)],
    [p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)], [p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)],
  ];
  const facets = quads.flatMap(([a, b, c, d]) => [[a, b, c], [a, c, d]]);
  const out = Buffer.alloc(84 + 50 * facets.length);
  out.writeUInt32LE(facets.length, 80);
  facets.forEach((corners, i) => corners.flat().forEach((x, k) => out.writeFloatLE(x, 84 + 50 * i + 12 + 4 * k)));
  return out;
}

const model = join(folder, 'zero-normals.stl');
writeFileSync(model, zeroNormalBoxStl());

// A binary STL of 10^7 facets (500 MB) that is all zeros past its count: a sparse file, made at
// once, that still takes seconds to read through the host.
const BIG_FACETS = 10_000_000;
const bigModel = join(folder, 'big-sparse.stl');
const bigHead = Buffer.alloc(84);
bigHead.writeUInt32LE(BIG_FACETS, 80);
writeFileSync(bigModel, bigHead);
truncateSync(bigModel, 84 + 50 * BIG_FACETS);
let desktop;

before(async () => {
  desktop = await startDesktop([model]);
  await desktop.waitFor(() => document.documentElement.dataset.booted === 'true'
    && window.__v5Api?.getActiveRootState().hasLoadedModel, 60000);
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

test('a binary STL with all-zero facet normals is shaded', async () => {
  const normals = await desktop.evaluate(() => window.__v5Api.inspectActiveMeshNormals());
  assert.deepEqual(normals, { totalVerts: 36, nonZeroNormals: 36, sharedSmoothDiffs: normals.sharedSmoothDiffs });
  // The framed box covers the middle of the view: its pixels must be lit, not black.
  const brightness = await desktop.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const canvas = document.querySelector('.viewport-canvas');
    const probe = document.createElement('canvas');
    probe.width = 40;
    probe.height = 40;
    const g = probe.getContext('2d');
    g.drawImage(canvas, canvas.width / 2 - 20, canvas.height / 2 - 20, 40, 40, 0, 0, 40, 40);
    const { data } = g.getImageData(0, 0, 40, 40);
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
    return sum / (data.length / 4);
  });
  assert.ok(brightness > 60, `mean brightness in the middle of the view ${brightness.toFixed(1)}`);
});

test('cancelling the open of a big STL keeps the model shown before and its tab', async () => {
  const before = await desktop.evaluate(() => ({
    path: window.__v5Api.getActiveRootState().currentFilePath,
    tabs: window.__v5Api.getOpenTabsCount(),
    triangles: window.__v5Api.getStats()?.triangles,
  }));
  assert.equal(before.path, model);
  await desktop.evaluate((path) => {
    window.__bigOpen = null;
    window.__v4Api.openPath(path).then((shown) => { window.__bigOpen = { shown }; }, (error) => { window.__bigOpen = { error: String(error) }; });
  }, bigModel);
  // The cancel button appears while the worker reads the file; it is pressed as a user would.
  await desktop.waitFor(() => {
    const button = document.getElementById('btn-loading-cancel');
    return document.getElementById('loading-overlay').classList.contains('visible') && !button.classList.contains('hidden');
  }, 30000);
  await desktop.evaluate(() => document.getElementById('btn-loading-cancel').click());
  const outcome = await desktop.waitFor(() => window.__bigOpen, 60000);
  assert.deepEqual(outcome, { shown: false });
  const after = await desktop.evaluate(() => ({
    path: window.__v5Api.getActiveRootState().currentFilePath,
    loaded: window.__v5Api.getActiveRootState().hasLoadedModel,
    tabs: window.__v5Api.getOpenTabsCount(),
    triangles: window.__v5Api.getStats()?.triangles,
    overlay: document.getElementById('loading-overlay').classList.contains('visible'),
    toasts: [...document.querySelectorAll('.toast')].map((t) => t.textContent),
  }));
  assert.deepEqual(
    { path: after.path, loaded: after.loaded, tabs: after.tabs, triangles: after.triangles, overlay: after.overlay },
    { path: model, loaded: true, tabs: before.tabs, triangles: 12, overlay: false },
  );
  assert.ok(after.toasts.some((t) => t.includes('Открытие модели отменено')), after.toasts.join(' | '));
});
