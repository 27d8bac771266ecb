// The start document as a plain browser page, without the host.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

test('without the host the welcome screen shows and no startup path', async () => {
  const page = await browser.open('/viewer/index.html');
  await page.waitForFunction(() => document.documentElement.dataset.booted === 'true');
  assert.equal(await page.evaluate(() => typeof window.__KESTRUNE_INTERNALS__), 'undefined');
  assert.equal(await page.textContent('#welcome-overlay h1'), 'Kestrune — Просмотрщик 3D и CAD моделей');
  assert.equal(await page.isVisible('#welcome-startup-path'), false);
  assert.deepEqual(page.errors, []);
});
