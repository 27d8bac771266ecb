// Layout behaviour in the browser: menus, panels, theme and keyboard shortcuts.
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

const hasClass = (selector, name) => page.$eval(selector, (el, n) => el.classList.contains(n), name);

test('a menu button opens its menu, a second click or Escape closes it, and one menu is open at a time', async () => {
  await page.click('#btn-export');
  assert.equal(await hasClass('#dd-export', 'open'), true);
  await page.click('#btn-shot');
  assert.equal(await hasClass('#dd-export', 'open'), false);
  assert.equal(await hasClass('#dd-shot', 'open'), true);
  await page.click('#btn-shot');
  assert.equal(await hasClass('#dd-shot', 'open'), false);
  await page.click('#btn-recent');
  assert.equal(await page.textContent('#recent-menu'), 'Нет недавних файлов');
  await page.keyboard.press('Escape');
  assert.equal(await hasClass('#dd-recent', 'open'), false);
  await page.click('#btn-recent');
  await page.click('#status-main');
  assert.equal(await hasClass('#dd-recent', 'open'), false, 'a click elsewhere closes the menus');
});

test('panel toggles collapse the sidebars and switching an inspector tab shows its pane', async () => {
  await page.click('#toggle-left-panel');
  assert.equal(await hasClass('#sidebar-left', 'collapsed'), true);
  assert.equal(await page.textContent('#toggle-left-panel'), '›');
  await page.click('#toggle-left-panel');
  assert.equal(await page.textContent('#toggle-left-panel'), '‹');
  await page.click('#toggle-right-panel');
  assert.equal(await hasClass('#sidebar-right', 'collapsed'), true);
  assert.equal(await page.textContent('#toggle-right-panel'), '‹');
  await page.click('#toggle-right-panel');
  await page.click('.inspector-tab[data-tab="view"]');
  assert.equal(await hasClass('#pane-view', 'active'), true);
  assert.equal(await hasClass('#pane-info', 'active'), false);
  await page.click('.inspector-tab[data-tab="info"]');
});

test('the light theme is stored and applied again at the next start', async () => {
  await page.click('#btn-theme-toggle');
  assert.equal(await page.getAttribute('html', 'data-ui-theme'), 'light');
  assert.equal(await page.getAttribute('#btn-theme-toggle', 'title'), 'Переключить на Kestrune тему');
  assert.equal(await page.evaluate(() => localStorage.getItem('viewer3d_ui_theme_v1')), 'light');
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.booted === 'true', null, { timeout: 60000 });
  assert.equal(await page.getAttribute('html', 'data-ui-theme'), 'light');
  await page.click('#btn-theme-toggle');
  assert.equal(await page.getAttribute('html', 'data-ui-theme'), null);
  assert.equal(await page.evaluate(() => localStorage.getItem('viewer3d_ui_theme_v1')), 'kestrune');
});

test('shortcuts work by physical key, never while typing in a field', async () => {
  await page.click('#welcome-demo-btn');
  await page.keyboard.press('Digit5');
  assert.equal(await page.textContent('#btn-proj'), 'Орто');
  assert.equal(await hasClass('#btn-proj', 'active'), true);
  // The key in the "5" position on any layout: press by code with another produced text.
  await page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Digit5', key: '%', bubbles: true })));
  assert.equal(await page.textContent('#btn-proj'), 'Персп');
  await page.keyboard.press('KeyG');
  assert.equal(await hasClass('#btn-grid', 'active'), false);
  await page.keyboard.press('KeyG');
  assert.equal(await hasClass('#btn-grid', 'active'), true);

  await page.evaluate(() => { document.getElementById('tree-search').disabled = false; });
  await page.click('#tree-search');
  await page.keyboard.type('g5');
  assert.equal(await page.inputValue('#tree-search'), 'g5');
  assert.equal(await hasClass('#btn-grid', 'active'), true);
  assert.equal(await page.textContent('#btn-proj'), 'Персп');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true, 'Escape leaves the field');

  await page.keyboard.press('KeyV');
  assert.equal(await page.evaluate(() => window.__v5Api.isFlyMode()), true);
  assert.match(await page.textContent('#viewport-hud-tl'), /Полёт камеры/);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.__v5Api.isFlyMode()), false);
  assert.deepEqual(page.errors, []);
});

test('format badges show their category colour on a translucent fill with a 35 % border', async () => {
  const cases = [
    ['cat-cad', 'rgb(52, 211, 153)', 'rgba(16, 185, 129, 0.18)'],
    ['cat-mesh', 'rgb(56, 189, 248)', 'rgba(14, 165, 233, 0.18)'],
    ['cat-scene', 'rgb(167, 139, 250)', 'rgba(139, 92, 246, 0.2)'],
    ['cat-pointcloud', 'rgb(251, 191, 36)', 'rgba(245, 158, 11, 0.18)'],
    ['cat-studio', 'rgb(251, 146, 60)', 'rgba(249, 115, 22, 0.2)'],
  ];
  const seen = await page.evaluate((classes) => classes.map((category) => {
    const badge = document.createElement('span');
    badge.className = `fmt-badge ${category}`;
    document.body.appendChild(badge);
    const style = getComputedStyle(badge);
    const seenStyle = [style.color, style.backgroundColor, style.borderTopColor, style.borderTopWidth];
    badge.remove();
    return seenStyle;
  }), cases.map(([category]) => category));
  // The border may come back as an srgb colour of fractions (color-mix) or as rgba of bytes.
  cases.forEach(([category, text, fill], i) => {
    const [color, background, border, width] = seen[i];
    assert.equal(color, text, category);
    assert.equal(background, fill, category);
    assert.equal(width, '1px', category);
    const [r, g, b, a] = border.match(/[\d.]+/g).slice(-4).map(Number);
    assert.deepEqual([r, g, b].map((v) => v <= 1 ? Math.round(v * 255) : v), text.match(/\d+/g).map(Number), `${category} border colour`);
    assert.ok(Math.abs(a - 0.35) < 0.01, `${category} border alpha ${border}`);
  });
});
