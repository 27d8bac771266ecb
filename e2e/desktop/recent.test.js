// Recent files and folder navigation in the real host: the counter and stepping with
// wrap-around, the gallery strip, thumbnails in the recent menu, and failed opens left out.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop } from '../support/desktop.js';
import { tetrahedronStl } from '../support/models.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-recent-'));
const parts = ['part1.stl', 'part2.stl', 'part10.stl'].map((name) => join(folder, name));
const lonely = join(folder, 'single', 'only.stl');
const broken = join(folder, 'elsewhere', 'broken.glb');
parts.forEach((path, i) => writeFileSync(path, tetrahedronStl(`p${i}`, 10 + i)));
mkdirSync(join(folder, 'single'));
mkdirSync(join(folder, 'elsewhere'));
writeFileSync(lonely, tetrahedronStl('only', 5));
let desktop;

before(async () => {
  // The web view's storage (the recent list) lives in the data folder: a fresh one per run.
  desktop = await startDesktop([parts[0]], { env: { XDG_DATA_HOME: join(folder, 'data') } });
  await desktop.waitFor(() => document.title === 'part1.stl — Kestrune', 60000);
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

const counter = () => desktop.evaluate(() => {
  const nav = document.getElementById('sibling-nav');
  return nav.classList.contains('hidden') ? null : document.getElementById('sibling-counter').textContent;
});
const recentRows = () => desktop.evaluate(() => [...document.querySelectorAll('#recent-menu .recent-row')]
  .map((row) => ({ path: row.title, thumbnail: row.querySelector('img')?.src.startsWith('data:image/jpeg') ?? false })));

// A thumbnail is taken on the frame after an open unless a newer open started: wait for it.
async function thumbnailTaken(path) {
  for (let i = 0; i < 150; i++) {
    const taken = await desktop.evaluate((p) => [...document.querySelectorAll('#recent-menu .recent-row')]
      .some((row) => row.title === p && row.querySelector('img') !== null), path);
    if (taken) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no thumbnail for ${path}`);
}

test('the folder\'s models are stepped through in natural order, wrapping at both ends', async () => {
  await desktop.waitFor(() => !document.getElementById('sibling-nav').classList.contains('hidden'));
  assert.equal(await counter(), '1 / 3');
  await thumbnailTaken(parts[0]);
  await desktop.evaluate(() => document.getElementById('btn-prev-file').click());
  await desktop.waitFor(() => document.title === 'part10.stl — Kestrune');
  await desktop.waitFor(() => document.getElementById('sibling-counter').textContent === '3 / 3');
  await thumbnailTaken(parts[2]);
  await desktop.evaluate(() => document.getElementById('btn-next-file').click());
  await desktop.waitFor(() => document.title === 'part1.stl — Kestrune');
  await desktop.key('Right');
  await desktop.waitFor(() => document.title === 'part2.stl — Kestrune');
  assert.equal(await desktop.evaluate(() => window.__v5Api.getOpenTabsCount()), 1, 'steps open in the same tab');
  await thumbnailTaken(parts[1]);
});

test('the gallery strip shows one card per model with the current one marked, and opens another', async () => {
  await desktop.evaluate(() => document.getElementById('btn-gallery').click());
  const cards = await desktop.evaluate(() => [...document.querySelectorAll('#folder-gallery-bar .gallery-card')]
    .map((c) => ({ name: c.querySelector('.gallery-name').textContent, active: c.classList.contains('active'), image: Boolean(c.querySelector('img')) })));
  assert.deepEqual(cards.map((c) => c.name), ['part1.stl', 'part2.stl', 'part10.stl']);
  assert.deepEqual(cards.map((c) => c.active), [false, true, false]);
  assert.deepEqual(cards.map((c) => c.image), [true, true, true], 'every model opened so far left its thumbnail');
  assert.equal(await desktop.evaluate(() => document.getElementById('viewport-hud-bl').classList.contains('raised')), true);
  await desktop.evaluate(() => document.querySelectorAll('#folder-gallery-bar .gallery-card')[2].click());
  await desktop.waitFor(() => document.title === 'part10.stl — Kestrune');
  await desktop.waitFor(() => document.querySelector('#folder-gallery-bar .gallery-card.active .gallery-name')?.textContent === 'part10.stl');
});

test('the recent menu lists each file once, newest first, with its thumbnail; a failed open is left out', async () => {
  await desktop.waitFor(() => document.querySelectorAll('#recent-menu .recent-row img').length === 3);
  assert.deepEqual(await recentRows(), [parts[2], parts[1], parts[0]].map((path) => ({ path, thumbnail: true })));
  assert.equal(await desktop.evaluate(() => document.querySelectorAll('#welcome-recent-list .welcome-recent-row').length), 3);

  writeFileSync(broken, 'glTF but not really');
  assert.equal(await desktop.evaluate((path) => window.__v4Api.openPath(path), broken), false);
  assert.deepEqual((await recentRows()).map((r) => r.path), [parts[2], parts[1], parts[0]]);

  // A folder with one model shows no navigation; the gallery closes by itself.
  assert.equal(await desktop.evaluate((path) => window.__v4Api.openPath(path), lonely), true);
  await desktop.waitFor(() => document.getElementById('sibling-nav').classList.contains('hidden'));
  assert.equal(await desktop.evaluate(() => document.getElementById('folder-gallery-bar').classList.contains('hidden')), true);
  assert.equal(await desktop.evaluate(() => document.getElementById('btn-gallery').classList.contains('hidden')), true);

  // A row of the menu opens its file.
  await desktop.evaluate(() => document.getElementById('btn-recent').click());
  await desktop.evaluate(() => [...document.querySelectorAll('#recent-menu .recent-row')][2].click());
  await desktop.waitFor(() => document.title === 'part2.stl — Kestrune');
  assert.equal(await desktop.evaluate(() => document.getElementById('dd-recent').classList.contains('open')), false);
});
