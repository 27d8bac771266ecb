// The level-of-detail switch in the application: an STL sphere reduced by the "lod-switcher"
// buttons on the heavy-geometry worker with its toast and the active button, and 100 % giving
// back exactly the full geometry; the automation object drives the same flow.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp({ width: 1440, height: 900 });
});
after(async () => { await browser?.close(); });

// An ASCII STL of a UV sphere: 2 × rings × (segments − 1) triangles, one vertex per corner.
function sphereStl(segments, rings, r = 10) {
  const at = (i, j) => {
    const theta = (j / rings) * Math.PI, phi = (i / segments) * 2 * Math.PI;
    return [r * Math.sin(theta) * Math.cos(phi), r * Math.cos(theta), r * Math.sin(theta) * Math.sin(phi)];
  };
  const facets = [];
  const facet = (a, b, c) => facets.push(`facet normal 0 0 0\nouter loop\n${[a, b, c].map((p) => `vertex ${p.join(' ')}`).join('\n')}\nendloop\nendfacet`);
  for (let i = 0; i < segments; i += 1) {
    for (let j = 0; j < rings; j += 1) {
      const [a, b, c, d] = [at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)];
      if (j > 0) facet(a, b, d);
      if (j < rings - 1) facet(b, c, d);
    }
  }
  return `solid sphere\n${facets.join('\n')}\nendsolid sphere\n`;
}

const lastToast = () => page.$eval('#toast-stack', (s) => s.lastElementChild?.textContent ?? '');
const activeLevels = () => page.$$eval('#lod-switcher .btn.active', (list) => list.map((b) => b.dataset.commandArg));

test('the LOD buttons reduce the model on the worker and 100 % restores it exactly', async () => {
  await page.setInputFiles('#web-file-input', { name: 'sphere.stl', mimeType: 'model/stl', buffer: Buffer.from(sphereStl(64, 32)) });
  await page.waitForFunction(() => document.title === 'sphere.stl — Kestrune', null, { timeout: 60000 });
  const full = await page.evaluate(() => window.__v5Api.getStats());
  assert.equal(full.triangles, 2 * 64 * 31);
  assert.deepEqual(await activeLevels(), ['1']);

  await page.click('#lod-switcher [data-command-arg="0.25"]');
  await page.waitForFunction(() => document.querySelector('#toast-stack')?.lastElementChild?.textContent.startsWith('LOD 25%'), null, { timeout: 60000 });
  const reduced = await page.evaluate(() => window.__v5Api.getStats());
  const target = full.triangles * 0.25;
  assert.ok(reduced.triangles >= 0.8 * target && reduced.triangles <= 1.05 * target, `${reduced.triangles} triangles at 25 %`);
  const toast = (await lastToast()).match(/^LOD 25%: ([\d\s]+) треуг\.$/);
  assert.ok(toast, await lastToast());
  assert.equal(toast[1].replace(/\s/g, ''), String(reduced.triangles));
  assert.deepEqual(await activeLevels(), ['0.25']);
  assert.equal(await page.$eval('#stat-tris', (e) => e.textContent.replace(/\D/g, '')), String(reduced.triangles));

  // Each level starts from the full geometry: the same level twice gives the same count.
  const again = await page.evaluate(() => window.__v5Api.applyLod(0.25));
  assert.equal(again.triangles, reduced.triangles);

  await page.click('#lod-switcher [data-command-arg="1"]');
  await page.waitForFunction(() => document.querySelector('#toast-stack')?.lastElementChild?.textContent.startsWith('Восстановлен оригинал'));
  const restored = await page.evaluate(() => window.__v5Api.getStats());
  assert.equal(restored.triangles, full.triangles);
  assert.equal(restored.vertices, full.vertices);
  assert.deepEqual([restored.min, restored.max], [full.min, full.max]);
  assert.deepEqual(await activeLevels(), ['1']);
});
