// Frames are drawn on demand: after a camera move and after a setting change, never while
// nothing changes, counted through the automation object; the busy overlay stays up until the
// frame with a newly opened big model has been drawn.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

// A binary STL of a flat grid of 2·n² facets (normals left zero: the reader makes them).
function gridStl(n) {
  const out = Buffer.alloc(84 + 50 * 2 * n * n);
  out.writeUInt32LE(2 * n * n, 80);
  let at = 84;
  const facet = (...corners) => {
    corners.flat().forEach((x, k) => out.writeFloatLE(x, at + 12 + 4 * k));
    at += 50;
  };
  for (let j = 0; j < n; j++) {
    for (let i = 0; i < n; i++) {
      facet([i, j, 0], [i + 1, j, 0], [i + 1, j + 1, 0]);
      facet([i, j, 0], [i + 1, j + 1, 0], [i, j + 1, 0]);
    }
  }
  return out;
}

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp();
});
after(async () => { await browser?.close(); });

const renders = () => page.evaluate(() => window.__v5Api.getRenderCount());
const refreshes = (n) => page.evaluate((count) => new Promise((resolve) => {
  let left = count;
  const step = () => (--left > 0 ? requestAnimationFrame(step) : resolve());
  requestAnimationFrame(step);
}), n);

/** Renders counted over `n` display refreshes after `act` ran. */
async function rendersAfter(act, n = 10) {
  await refreshes(3);
  const before = await renders();
  await act();
  await refreshes(n);
  return (await renders()) - before;
}

test('a big model opens and the overlay waits for its first frame', { timeout: 120000 }, async () => {
  await page.evaluate(() => {
    window.firstFrameSeen = null;
    const overlay = document.getElementById('loading-overlay');
    new MutationObserver(() => {
      if (!overlay.classList.contains('visible') && window.firstFrameSeen === null) {
        window.firstFrameSeen = window.__v5Api.getRenderCount();
      }
    }).observe(overlay, { attributes: true });
    window.rendersAtOpen = window.__v5Api.getRenderCount();
  });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btn-open')]);
  await chooser.setFiles({ name: 'grid.stl', mimeType: 'model/stl', buffer: gridStl(390) });
  await page.waitForFunction(() => window.firstFrameSeen !== null, null, { timeout: 100000 });
  const { seen, atOpen } = await page.evaluate(() => ({ seen: window.firstFrameSeen, atOpen: window.rendersAtOpen }));
  assert.ok(seen > atOpen, `overlay hidden after ${seen - atOpen} frames`);
});

test('nothing changes: no frames; a camera move or a setting change: frames', async () => {
  assert.equal(await rendersAfter(async () => {}, 30), 0);
  // The front view is an eased camera move: the loop sees the camera travel and draws each
  // step of it, more than the one frame the command itself asks for.
  const moved = await rendersAfter(() => page.click('[data-command="view.front"]'), 20);
  assert.ok(moved >= 2, `the camera move drew ${moved} frames`);
  assert.equal(await rendersAfter(async () => {}, 30), 0);
  assert.ok(await rendersAfter(() => page.click('#btn-grid')) > 0, 'the grid toggle draws');
  assert.equal(await rendersAfter(async () => {}, 30), 0);
});
