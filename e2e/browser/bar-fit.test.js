// The top bar and the status bar at every common window width, with a long file name open:
// no two visible items overlap, nothing leaves the window, and buttons that moved into the
// overflow menu still work from there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
let page;
const NAME = 'a-rather-long-model-file-name-from-the-customer-v12-final.stl';

function triangleStl() {
  const bytes = Buffer.alloc(84 + 50 * 120);
  bytes.writeUInt32LE(120, 80);
  for (let t = 0; t < 120; t += 1) [0, 0, t, 1, 0, t, 0, 1, t].forEach((v, k) => bytes.writeFloatLE(v, 84 + 50 * t + 12 + 4 * k));
  return bytes;
}

before(async () => {
  browser = await startBrowser();
  page = await browser.openApp({ width: 1440, height: 900 });
  await page.setInputFiles('#web-file-input', { name: NAME, mimeType: 'model/stl', buffer: triangleStl() });
  await page.waitForFunction((n) => document.title === `${n} — Kestrune`, NAME, { timeout: 60000 });
});
after(async () => { await browser?.close(); });

/** Boxes of the visible items of the top bar and the status bar, after the bar has refitted. */
const layoutAt = async (width) => {
  await page.setViewportSize({ width, height: 900 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { id: el.id || el.className, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    };
    const visible = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
    const items = [...document.querySelectorAll('#topbar > .topbar-group > *')].filter(visible).map(box);
    const status = [...document.querySelectorAll('#status-main, #status-geo, #statusbar .status-right')]
      .filter((el) => visible(el) && el.getBoundingClientRect().width > 0).map(box);
    return {
      items, status,
      pill: box(document.getElementById('file-pill')),
      size: box(document.getElementById('file-size-text')),
      moved: [...document.querySelectorAll('#overflow-menu > *')].map((el) => el.id),
    };
  });
};

const overlapping = (boxes) => {
  const pairs = [];
  boxes.forEach((a, i) => boxes.slice(i + 1).forEach((b) => {
    if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom && b.top < a.bottom) pairs.push(`${a.id} × ${b.id}`);
  }));
  return pairs;
};

test('at every width no top-bar or status-bar items overlap and the file size stays inside its pill', async () => {
  for (const width of [960, 1024, 1100, 1280, 1440, 1920]) {
    const { items, status, pill, size } = await layoutAt(width);
    assert.deepEqual(overlapping(items), [], `top bar at ${width}`);
    assert.deepEqual(overlapping(status), [], `status bar at ${width}`);
    for (const item of [...items, ...status]) {
      assert.ok(item.left >= 0 && item.right <= width + 0.5, `${item.id} inside the window at ${width}`);
    }
    assert.ok(size.left >= pill.left && size.right <= pill.right, `file size inside its pill at ${width}`);
  }
});

test('narrow windows move buttons into the overflow menu, where they still run their command', async () => {
  const wide = await layoutAt(1920);
  assert.deepEqual(wide.moved, []);
  assert.equal(await page.isVisible('#btn-overflow'), false);
  const narrow = await layoutAt(960);
  assert.ok(narrow.moved.includes('btn-grid'), narrow.moved.join(', '));
  // The toolbar refresh marks the button from the viewer's own grid state.
  const gridShown = () => page.$eval('#btn-grid', (el) => el.classList.contains('active'));
  const before = await gridShown();
  await page.click('#btn-overflow');
  await page.click('#overflow-menu #btn-grid');
  assert.equal(await gridShown(), !before);
  assert.equal(await page.isVisible('#overflow-menu'), false, 'the menu closes after a command');
  const back = await layoutAt(1920);
  assert.deepEqual(back.moved, []);
  assert.equal(await page.$eval('#btn-grid', (el) => el.closest('.topbar-group').classList.contains('topbar-center')), true);
  assert.equal(await gridShown(), !before, 'its state came back with it');
});

test('texts cut by the window keep their whole text in the tooltip', async () => {
  await layoutAt(960);
  const [text, title] = await page.$eval('#statusbar .status-right', (el) => [el.textContent, el.title]);
  assert.equal(title, text);
  assert.equal(await page.$eval('#status-main', (el) => el.title === el.textContent && el.textContent.length > 0), true);
});
