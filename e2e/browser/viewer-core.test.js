// The Viewer in headless Chromium: the demonstration assembly and a Z-up part shown on the floor,
// framed and lit by the dark studio, with the view cube, the studio operations and the thumbnail.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { startBrowser } from '../support/browser.js';
import { decodePng } from '../support/png.js';

const ARTIFACTS = fileURLToPath(new URL('../../build-artifacts/', import.meta.url));
const SIN_21 = Math.sin((21 * Math.PI) / 180);
const PART_DIAGONAL = Math.hypot(4, 2.5, 3);

let browser;
let page;
let demoBox;
before(async () => {
  browser = await startBrowser();
  page = await browser.open('/e2e/browser/pages/viewer-core.html', { width: 900, height: 480 });
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
});
after(async () => { await browser?.close(); });

const near = (actual, expected, tolerance, label) => {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${label}: ${actual} is not ${expected}`);
};

const centre = (box) => box.min.map((v, i) => (v + box.max[i]) / 2);
const radius = (box) => Math.hypot(...box.max.map((v, i) => v - box.min[i])) / 2;

/** Waits until a running camera move has arrived. */
async function settleCamera() {
  await page.waitForFunction(() => !window.viewerPage.viewer.cameraAnimation.active);
}

test('a Z-up part stands on the floor, centred, with its file +Z pointing up', async () => {
  const box = await page.evaluate(() => window.viewerPage.showPart());
  near(box.min[1], 0, 1e-6, 'lowest Y');
  near(box.max[1], 2.5, 1e-6, 'height (the file Z extent)');
  near(centre(box)[0], 0, 1e-6, 'centre X');
  near(centre(box)[2], 0, 1e-6, 'centre Z');
  near(box.max[0] - box.min[0], 4, 1e-6, 'width X');
  near(box.max[2] - box.min[2], 3, 1e-6, 'depth Z (the file Y extent)');
});

test('the demonstration stands on the floor and fitToView(false) frames it from the isometric line', async () => {
  demoBox = await page.evaluate(() => window.viewerPage.showDemo());
  const size = Math.max(...demoBox.max.map((v, i) => v - demoBox.min[i]));
  near(demoBox.min[1], 0, 1e-9 * size, 'lowest Y');
  near(centre(demoBox)[0], 0, 1e-9 * size, 'centre X');
  near(centre(demoBox)[2], 0, 1e-9 * size, 'centre Z');

  const state = await page.evaluate(() => {
    const { viewer } = window.viewerPage;
    viewer.controls.target.set(5, 5, 5);
    viewer.fitToView(false);
    return viewer.getCameraState();
  });
  const distance = (radius(demoBox) / SIN_21) * 1.18;
  const iso = [0.75, 0.52, 0.85];
  const length = Math.hypot(...iso);
  const target = centre(demoBox);
  assert.equal(state.isOrtho, false);
  state.target.forEach((v, i) => near(v, target[i], 1e-9 * size, `target ${i}`));
  state.position.forEach((v, i) => near(v, target[i] + (iso[i] / length) * distance, 1e-9 * size, `position ${i}`));
});

test('the framed demonstration is drawn and kept as a screenshot of the dark studio', async () => {
  await page.waitForTimeout(300);
  const stage = await page.$('#viewport-stage');
  const png = await stage.screenshot();
  mkdirSync(ARTIFACTS, { recursive: true });
  writeFileSync(`${ARTIFACTS}viewer-dark-studio.png`, png);

  const { width, height, pixels } = decodePng(png);
  // The studio background is a dark grey gradient; the blue gear and the lit metal are not.
  let coloured = 0;
  let bright = 0;
  for (let i = 0; i < width * height * 4; i += 4) {
    const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
    if (b - r > 40) coloured++;
    if (r + g + b > 420) bright++;
  }
  assert.ok(coloured > width * height * 0.005, `blue gear pixels: ${coloured}`);
  assert.ok(bright > width * height * 0.01, `lit metal pixels: ${bright}`);
  const state = await page.evaluate(() => ({
    background: document.getElementById('viewport-stage').style.background,
    grid: window.viewerPage.calls.gridStep.at(-1),
    metrics: window.viewerPage.calls.metrics,
  }));
  assert.match(state.background, /radial-gradient/);
  assert.match(state.grid, /^Сетка: \d/);
  assert.ok(state.metrics > 0, 'metrics are reported while the loop runs');

  const labels = await page.evaluate(async () => {
    const { viewer, calls } = window.viewerPage;
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    viewer.setUnits('cm', 'bogus');
    await nextFrame();
    const inCentimetres = calls.gridStep.at(-1);
    viewer.setUnits('mm', 'mm');
    await nextFrame();
    return { inCentimetres, sourceUnit: viewer.sourceUnit, back: calls.gridStep.at(-1) };
  });
  assert.match(labels.inCentimetres, /^Сетка: [\d.]+ см$/);
  assert.equal(labels.sourceUnit, 'mm', 'an unknown unit code is not taken');
  assert.equal(labels.back, state.grid);
  assert.deepEqual(page.errors, []);
});

test('the view cube sits in its host and a click on its top face takes the top view', async () => {
  const cube = await page.evaluate(() => {
    const { viewer } = window.viewerPage;
    window.viewerPage.presetCalls = [];
    const setPresetView = viewer.setPresetView;
    viewer.setPresetView = function (name) {
      window.viewerPage.presetCalls.push(name);
      return setPresetView.call(this, name);
    };
    const canvas = document.querySelector('#viewcube-mount canvas.viewcube-canvas');
    const top = viewer.viewCube.projection.faces.find((face) => face.view === 'top');
    const rect = canvas.getBoundingClientRect();
    const p = top.points;
    return {
      width: rect.width, title: canvas.title,
      x: rect.left + (p[0] + p[2] + p[4] + p[6]) / 4, y: rect.top + (p[1] + p[3] + p[5] + p[7]) / 4,
    };
  });
  assert.equal(cube.width, 118);
  assert.equal(cube.title, 'Нажмите на грань куба для смены ракурса (двойной клик — изометрия)');
  await page.mouse.click(cube.x, cube.y);
  await settleCamera();
  const result = await page.evaluate(() => ({
    calls: window.viewerPage.presetCalls, state: window.viewerPage.viewer.getCameraState(),
  }));
  assert.deepEqual(result.calls, ['top']);
  const distance = (radius(demoBox) / SIN_21) * 1.22;
  const { position, target } = result.state;
  const tolerance = 1e-9 * distance;
  near(position[0] - target[0], 0, tolerance, 'top view x');
  near(position[1] - target[1], distance / Math.hypot(1, 0.0008), tolerance, 'top view height');
  near(position[2] - target[2], (distance * 0.0008) / Math.hypot(1, 0.0008), tolerance, 'top view z');
});

test('projection, camera state, fly mode and the up axis work on the live viewer', async () => {
  const before = await page.evaluate(() => {
    const { viewer, showPart } = window.viewerPage;
    showPart();
    viewer.setProjection(true);
    const ortho = viewer.getCameraState();
    viewer.orthoCamera.zoom = 3;
    viewer.restoreCameraState({ ...ortho, orthoZoom: 0 });
    const zoomKept = viewer.orthoCamera.zoom;
    viewer.restoreCameraState({ ...ortho, isOrtho: false });
    viewer.restoreCameraState({ position: [Number.NaN, 0, 0], target: [0, 0, 0], isOrtho: true });
    viewer.setFlyMode(true);
    return {
      ortho, zoomKept, perspectiveAfterRestore: !viewer.isOrthographic(), position: viewer.perspCamera.position.toArray(),
      controlsEnabled: viewer.controls.enabled, fly: window.viewerPage.calls.fly.slice(),
    };
  });
  assert.equal(before.ortho.isOrtho, true);
  assert.equal(before.zoomKept, 3, 'orthoZoom 0 leaves the zoom');
  assert.equal(before.perspectiveAfterRestore, true, 'an unusable record is ignored');
  assert.equal(before.controlsEnabled, false);
  assert.deepEqual(before.fly, [true]);

  await page.keyboard.down('KeyW');
  await page.waitForTimeout(400);
  await page.keyboard.up('KeyW');
  const after = await page.evaluate(() => {
    const { viewer, THREE } = window.viewerPage;
    const moved = viewer.perspCamera.position.toArray();
    viewer.setFlyMode(false);
    const lead = viewer.controls.target.distanceTo(viewer.perspCamera.position);
    viewer.setUpAxis('y');
    const box = new THREE.Box3().setFromObject(viewer.getLoadedRoot(), true);
    const moving = viewer.cameraAnimation.active;
    viewer.setUpAxis('z');
    viewer.fitToView(false);
    return { moved, lead, controlsEnabled: viewer.controls.enabled, height: box.max.y, bottom: box.min.y, moving };
  });
  const travelled = Math.hypot(...after.moved.map((v, i) => v - before.position[i]));
  const diagonal = PART_DIAGONAL;
  assert.ok(travelled > 0.05 * diagonal, `W moved the camera forward by ${travelled}`);
  near(after.lead, 0.65 * diagonal, 1e-9, 'orbit target ahead after fly mode');
  assert.equal(after.controlsEnabled, true);
  near(after.bottom, 0, 1e-9, 'Y-up placement on the floor');
  near(after.height, 3, 1e-9, 'Y-up height is the file Y extent');
  assert.equal(after.moving, true, 'the new placement is framed with a move');
});

test('a press released more than 4 pixels away is a drag, within 4 pixels a click', async () => {
  const box = await page.$eval('#viewport-stage canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left + 200, y: r.top + 150 };
  });
  const ndc = () => page.evaluate(() => window.viewerPage.viewer.pointerNDC.toArray());
  const before = await ndc();
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  await page.mouse.move(box.x + 5, box.y);
  await page.mouse.up();
  assert.deepEqual(await ndc(), before, 'a 5-pixel drag is not a click');
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  await page.mouse.move(box.x + 3, box.y);
  await page.mouse.up();
  const after = await ndc();
  near(after[0], ((200 + 3) / 720) * 2 - 1, 1e-9, 'click x');
  near(after[1], 1 - (150 / 450) * 2, 1e-9, 'click y');
});

test('environment balance follows textures, light scale and a custom HDRI; a broken HDRI changes nothing', async () => {
  const result = await page.evaluate(async () => {
    const { viewer, makeTexturedCube } = window.viewerPage;
    const part = viewer.getLoadedRoot();
    const read = () => ({
      env: viewer.scene.environmentIntensity, rim: viewer.lights.rim.intensity, key: viewer.lights.key.intensity,
      custom: !!viewer.customEnvRT,
    });
    const out = { untextured: read() };
    viewer.setModel(makeTexturedCube(), [], { disposePrevious: false });
    out.textured = read();
    // A 2 × 1 Radiance HDR in the flat (uncompressed) layout.
    const header = new TextEncoder().encode('#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n');
    const hdr = new Uint8Array(header.length + 8);
    hdr.set(header);
    hdr.set([128, 128, 128, 129, 64, 96, 128, 129], header.length);
    const url = URL.createObjectURL(new Blob([hdr]));
    await viewer.loadCustomHDRI(url, 'HDR');
    viewer.setLightIntensity(2);
    out.customScaled = read();
    const environment = viewer.scene.environment;
    const broken = URL.createObjectURL(new Blob([new TextEncoder().encode('not an image')]));
    try {
      await viewer.loadCustomHDRI(broken, 'hdr');
      out.brokenError = null;
    } catch (error) {
      out.brokenError = error.message;
    }
    out.keptEnvironment = viewer.scene.environment === environment;
    viewer.resetStudioHDRI();
    viewer.setLightIntensity(1);
    out.reset = read();
    viewer.setEnvPreset('cad-light');
    out.light = read();
    out.lightBackground = viewer.container.style.background;
    viewer.setEnvPreset('dark-studio');
    viewer.setModel(part, [], { upAxis: 'z' });
    return out;
  });
  near(result.untextured.env, 0.442, 1e-9, 'untextured dark studio');
  near(result.textured.env, 0.85, 1e-9, 'textured dark studio');
  near(result.customScaled.env, 2, 1e-9, 'custom HDRI at light scale 2');
  near(result.customScaled.key, 1.52 * 2, 1e-9, 'key light at scale 2');
  assert.match(result.brokenError, /карту окружения/);
  assert.equal(result.keptEnvironment, true);
  assert.equal(result.reset.custom, false);
  near(result.reset.env, 0.85, 1e-9, 'built-in studio after reset (textured cube still shown)');
  near(result.light.key, 1.45, 1e-9, 'cad-light key');
  for (const state of Object.values(result).filter((v) => typeof v === 'object' && v)) {
    near(state.rim, 0.62, 0, 'rim light');
  }
  assert.match(result.lightBackground, /radial-gradient/);
});

test('showing a root again keeps it intact; clearing disposes the model but not the studio', async () => {
  const result = await page.evaluate(() => {
    const { viewer, showDemo } = window.viewerPage;
    const part = viewer.getLoadedRoot();
    const disposed = [];
    part.traverse((o) => o.geometry?.addEventListener('dispose', () => disposed.push(o.name)));
    viewer.setModel(part, [], { upAxis: 'z' });
    const afterReshow = disposed.length;
    const contact = viewer.studioFloor.contactTexture;
    let contactDisposed = false;
    contact.addEventListener('dispose', () => { contactDisposed = true; });
    viewer.clearModel(true);
    const state = {
      afterReshow, disposed: disposed.length, contactDisposed, root: viewer.getLoadedRoot(),
      contactVisible: viewer.studioFloor.contactShadow.visible,
    };
    showDemo();
    return state;
  });
  assert.equal(result.afterReshow, 0);
  assert.equal(result.disposed, 4);
  assert.equal(result.contactDisposed, false);
  assert.equal(result.root, null);
  assert.equal(result.contactVisible, false);
});

test('a thumbnail is a JPEG of the requested size; a resize keeps the aspect of both cameras', async () => {
  const result = await page.evaluate(async () => {
    const { viewer } = window.viewerPage;
    const url = viewer.captureThumbnailDataUrl(425, 190, true);
    const image = new Image();
    image.src = url;
    await image.decode();
    document.getElementById('viewport-stage').style.width = '900px';
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const ortho = viewer.orthoCamera;
    return {
      prefix: url.slice(0, 23), width: image.width, height: image.height,
      perspAspect: viewer.perspCamera.aspect, orthoAspect: (ortho.right - ortho.left) / (ortho.top - ortho.bottom),
      auxiliaryVisible: viewer.scaleRefGroup.visible && viewer.clipHelperGroup.visible,
    };
  });
  assert.equal(result.prefix, 'data:image/jpeg;base64,');
  assert.deepEqual([result.width, result.height], [425, 190]);
  assert.equal(result.auxiliaryVisible, true);
  near(result.perspAspect, 900 / 450, 1e-9, 'perspective aspect');
  near(result.orthoAspect, 900 / 450, 1e-9, 'orthographic aspect');
  assert.deepEqual(page.errors, []);
});

test('an added render pass runs after the scene pass every frame and stops when removed; stats arrive as events', async () => {
  const result = await page.evaluate(async () => {
    const { viewer, showPart } = window.viewerPage;
    const nextFrames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const seen = [];
    const remove = viewer.addRenderPass({
      id: 'probe', order: 150,
      render: (frame) => seen.push({
        sameCamera: frame.camera === viewer.activeCamera, sceneCalls: frame.drawCalls,
        rendererCalls: viewer.renderer.info.render.calls,
      }),
    });
    await nextFrames();
    const whileAdded = seen.length;
    viewer.renderSingleFrame();
    const afterSingleFrame = seen.length;
    const removedById = viewer.removeRenderPass('probe');
    remove();
    await nextFrames();
    const afterRemoval = seen.length;

    const stats = [];
    const unsubscribe = viewer.on('stats', (record) => stats.push(record?.triangles));
    showPart();
    unsubscribe();
    showPart();
    return { whileAdded, afterSingleFrame, afterRemoval, removedById, first: seen[0], stats };
  });
  assert.ok(result.whileAdded >= 1, 'the pass ran in the frame loop');
  assert.equal(result.afterSingleFrame, result.whileAdded + 1, 'renderSingleFrame runs it once');
  assert.equal(result.afterRemoval, result.afterSingleFrame, 'a removed pass no longer runs');
  assert.equal(result.removedById, true);
  assert.equal(result.first.sameCamera, true);
  assert.ok(result.first.sceneCalls > 0, 'the scene pass drew before it');
  assert.equal(result.first.rendererCalls, result.first.sceneCalls, 'nothing was drawn between the scene pass and this one');
  assert.equal(result.stats.length, 1, 'one record while subscribed, none after');
  assert.ok(result.stats[0] > 0, `triangles ${result.stats[0]}`);
  assert.deepEqual(page.errors, []);
});

test('dispose stops the loop and removes the canvas, the label overlay and the cube', async () => {
  const result = await page.evaluate(async () => {
    const { viewer, calls } = window.viewerPage;
    viewer.dispose();
    const ticks = calls.metrics;
    await new Promise((resolve) => setTimeout(resolve, 700));
    return {
      canvases: document.querySelectorAll('canvas').length,
      overlays: document.querySelectorAll('.measure-overlay').length,
      ticksAfter: calls.metrics - ticks,
      root: viewer.getLoadedRoot(),
    };
  });
  assert.deepEqual(result, { canvases: 0, overlays: 0, ticksAfter: 0, root: null });
  assert.deepEqual(page.errors, []);
});
