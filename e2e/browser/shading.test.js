// Shading and relief in headless Chromium: the cavity term darkens a bowl and not a dome, the
// occlusion pass never darkens below its floor and draws nothing in the modes without it, and
// the application's selector, grid, swatches and keys switch the modes (with screenshots of the
// demonstration in clay, zebra and overhang kept in build-artifacts/); a triangle soup without
// normals, drawn flat, looks in every mode as it does with its facet normals.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { startBrowser } from '../support/browser.js';

const ARTIFACTS = fileURLToPath(new URL('../../build-artifacts/', import.meta.url));

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

async function shadingPage() {
  const page = await browser.open('/e2e/browser/pages/shading.html');
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', null, { timeout: 60000 });
  return page;
}

test('cavity darkens the concave bowl and not the convex dome under the same light', async () => {
  const page = await shadingPage();
  const { off, on } = await page.evaluate(() => {
    const { viewer, showDomeAndBowl, halvesLuminance } = window.shadingPage;
    showDomeAndBowl();
    viewer.setCavityStrength(0);
    const without = halvesLuminance();
    viewer.setCavityStrength(1.5);
    return { off: without, on: halvesLuminance() };
  });
  assert.ok(off.counts[0] > 200 && off.counts[1] > 200, `both shapes are in view: ${off.counts}`);
  // Both lose a little at grazing angles; the curvature term must darken the bowl beyond that
  // (with the sign reversed the dome is the one that turns dark).
  const domeRatio = on.dome / off.dome;
  const bowlRatio = on.bowl / off.bowl;
  assert.ok(bowlRatio < 0.97, `the bowl gets darker with cavity (ratio ${bowlRatio.toFixed(3)})`);
  assert.ok(bowlRatio + 0.02 < domeRatio, `bowl ratio ${bowlRatio.toFixed(3)} is clearly below dome ratio ${domeRatio.toFixed(3)}`);
  assert.deepEqual(page.errors, []);
});

test('occlusion stays above its floor and is drawn only in pbr, clay and solid-wire', async () => {
  const page = await shadingPage();
  const result = await page.evaluate(() => {
    const { viewer, showCreases, frame } = window.shadingPage;
    showCreases();
    const frames = {};
    for (const mode of ['pbr', 'clay', 'solid-wire', 'xray', 'normals', 'zebra', 'overhang', 'wireframe', 'uv-checker', 'chan-albedo']) {
      viewer.setShadingMode(mode);
      viewer.setSSAO(false);
      const off = frame();
      viewer.setSSAO(true, 1.5);
      const on = frame();
      let differing = 0;
      let belowFloor = 0;
      for (let i = 0; i < off.length; i += 4) {
        for (let c = 0; c < 3; c++) {
          if (on[i + c] !== off[i + c]) differing++;
          // 8-bit rounding of both frames allows two steps.
          if (on[i + c] < Math.floor(off[i + c] * 0.22) - 2) belowFloor++;
        }
      }
      frames[mode] = { differing, belowFloor };
    }
    return frames;
  });
  for (const mode of ['pbr', 'clay', 'solid-wire']) {
    assert.ok(result[mode].differing > 500, `${mode}: occlusion is drawn (${result[mode].differing} channels changed)`);
    assert.equal(result[mode].belowFloor, 0, `${mode}: no pixel below 0.22 of its colour`);
  }
  for (const mode of ['xray', 'normals', 'zebra', 'overhang', 'wireframe', 'uv-checker', 'chan-albedo']) {
    assert.equal(result[mode].differing, 0, `${mode}: no occlusion`);
  }
  assert.deepEqual(page.errors, []);
});

test('a soup without normals is drawn flat in every mode as with its facet normals, beside a smooth mesh', async () => {
  const page = await shadingPage();
  const result = await page.evaluate(() => {
    const { viewer, showSpheres, frame, frameWidth } = window.shadingPage;
    const out = {};
    for (const mode of ['pbr', 'clay', 'xray', 'normals', 'zebra', 'overhang', 'uv-checker', 'chan-normal']) {
      const frames = [true, false].map((soupNormals) => {
        showSpheres(soupNormals);
        viewer.setShadingMode(mode);
        return frame();
      });
      const lit = [0, 0];
      let far = 0;
      let worst = 0;
      const width = frameWidth();
      for (let i = 0; i < frames[0].length; i += 4) {
        if (frames[1][i + 3] > 0 && frames[1][i] + frames[1][i + 1] + frames[1][i + 2] > 60) lit[(i / 4) % width < width / 2 ? 0 : 1] += 1;
        const d = Math.max(...[0, 1, 2, 3].map((c) => Math.abs(frames[0][i + c] - frames[1][i + c])));
        worst = Math.max(worst, d);
        if (d > 6) far += 1;
      }
      out[mode] = { lit, far, worst };
    }
    return out;
  });
  for (const [mode, { lit, far, worst }] of Object.entries(result)) {
    assert.ok(lit[0] > 5000 && lit[1] > 5000, `${mode}: both spheres are drawn and lit (${lit} pixels)`);
    assert.ok(far < 40, `${mode}: the picture is that of facet normals (${far} pixels differ, by up to ${worst})`);
  }
  assert.deepEqual(page.errors, []);
});

test('a CAD solid gets its feature edges from the kernel: twelve per box', async () => {
  const page = await shadingPage();
  const edges = await page.evaluate(() => {
    window.shadingPage.showCreases(true);
    return window.shadingPage.edgeSegments();
  });
  assert.deepEqual(edges, { items: 4, segments: 48, visible: true });
});

test('the demonstration in the application: selector, grid, swatches, channel select, W and X', async () => {
  const page = await browser.openApp({ width: 1440, height: 900 });
  await page.click('#welcome-demo-btn');
  await page.waitForFunction(() => window.__v5Api.getStats() !== null, null, { timeout: 60000 });
  const mode = () => page.evaluate(() => window.__v5Api.getShadingMode().engine);

  await page.selectOption('#sel-shading', 'zebra');
  assert.equal(await mode(), 'zebra');
  await page.click('.inspector-tab[data-tab="view"]');
  await page.click('#shading-grid [data-command-arg="overhang"]');
  assert.equal(await mode(), 'overhang');
  assert.equal(await page.$eval('#sel-shading', (el) => el.value), 'overhang', 'the selector follows');
  assert.equal(await page.$eval('#shading-grid [data-command-arg="thickness"]', (el) => el.disabled), false,
    'the wall-thickness heatmap is offered with its analysis');

  await page.click('.matcap-swatch-btn[data-matcap="terracotta"]');
  assert.equal(await mode(), 'clay');
  assert.equal(await page.$eval('.matcap-swatch-btn.active', (el) => el.dataset.matcap), 'terracotta');
  await page.selectOption('#sel-channel', 'chan-roughness');
  assert.equal(await mode(), 'chan-roughness');

  await page.evaluate(() => window.__v5Api.setShadingMode('xray'));
  await page.keyboard.press('KeyW');
  assert.equal(await mode(), 'pbr', 'W from X-ray goes to pbr');
  await page.keyboard.press('KeyW');
  assert.equal(await mode(), 'solid-wire');
  await page.keyboard.press('KeyX');
  assert.equal(await mode(), 'xray');
  await page.keyboard.press('KeyX');
  assert.equal(await mode(), 'pbr');

  // The demonstration is a CAD solid: its edges start on; E turns them off and on.
  const edgesOn = () => page.$eval('#chk-edges', (el) => el.checked);
  assert.equal(await edgesOn(), true);
  await page.keyboard.press('KeyE');
  assert.equal(await edgesOn(), false);
  await page.keyboard.press('KeyE');

  mkdirSync(ARTIFACTS, { recursive: true });
  for (const shot of ['clay', 'zebra', 'overhang']) {
    await page.evaluate((m) => window.__v5Api.setShadingMode(m), shot);
    await page.waitForTimeout(300);
    writeFileSync(`${ARTIFACTS}shading-demo-${shot}.png`, await page.screenshot());
    assert.equal(await page.$eval('#sel-shading', (el) => el.value), shot, 'the selector shows the mode set by automation');
  }
  // Overhangs face down: seen from below the flange and gear undersides show them.
  await page.evaluate(() => {
    const { position, target } = window.__v5Api.getCameraState();
    const d = Math.hypot(...position.map((v, i) => v - target[i]));
    window.__v5Api.setCameraPosition([target[0] + 0.55 * d, target[1] - 0.45 * d, target[2] + 0.7 * d], target);
  });
  await page.waitForTimeout(300);
  writeFileSync(`${ARTIFACTS}shading-demo-overhang-below.png`, await page.screenshot());
  assert.deepEqual(page.errors, []);
});
