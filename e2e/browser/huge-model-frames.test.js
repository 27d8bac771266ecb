// A huge model in software rendering (SwiftShader here): its frames are drawn in steps, and the
// complete picture is the one a frame drawn at once gives, shadows and ambient occlusion
// included; a camera move first shows a counted stand-in frame, then the complete picture of
// the new view, again the same as drawn at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.open('/e2e/browser/pages/viewer-core.html', { width: 900, height: 480 });
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
});
after(async () => { await browser?.close(); });

test('a huge model is drawn in steps to the picture drawn at once; a moving camera gets a stand-in first', { timeout: 240000 }, async () => {
  const result = await page.evaluate(async () => {
    const { THREE, viewer } = window.viewerPage;
    // A bumpy sheet of 2·708² = 1 002 528 triangles, not indexed, as a big STL is.
    const n = 708;
    const positions = new Float32Array(n * n * 18);
    const height = (i, j) => 0.6 * Math.sin(i / 23) * Math.cos(j / 31);
    let at = 0;
    const corner = (i, j) => {
      positions[at++] = i / 10;
      positions[at++] = height(i, j);
      positions[at++] = j / 10;
    };
    for (let i = 0; i < n; i += 1) {
      for (let j = 0; j < n; j += 1) {
        corner(i, j); corner(i, j + 1); corner(i + 1, j + 1);
        corner(i, j); corner(i + 1, j + 1); corner(i + 1, j);
      }
    }
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    geometry.computeVertexNormals();
    const mesh = new THREE.Mesh(geometry, new THREE.MeshStandardMaterial({ color: 0xb0b4bc, roughness: 0.5 }));
    mesh.castShadow = true;
    mesh.receiveShadow = true;
    const root = new THREE.Group();
    root.add(mesh);

    const loop = viewer.frameLoop;
    const refresh = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const complete = async () => {
      while (loop.stale() || viewer.lightFirstFrame.active || viewer.lightFirstFrame.timer !== null) await refresh();
    };
    const canvas = viewer.renderer.domElement;
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d', { willReadFrequently: true });
    const snapshot = () => {
      context.clearRect(0, 0, copy.width, copy.height);
      context.drawImage(canvas, 0, 0);
      return context.getImageData(0, 0, copy.width, copy.height).data;
    };
    const differing = (a, b) => {
      let count = 0;
      for (let i = 0; i < a.length; i += 4) {
        if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) count += 1;
      }
      return count;
    };
    /** The picture on the canvas, then the same frame drawn at once (the shadow map too). */
    const againAtOnce = () => {
      const stepped = snapshot();
      loop.invalidate();
      viewer.renderSingleFrame();
      return { differing: differing(stepped, snapshot()), drawn: differing(stepped, blank) };
    };

    const blank = snapshot();
    viewer.setModel(root);
    await complete();
    const first = { software: viewer.softwareRendering, stepped: loop.chunked !== null, ...againAtOnce() };

    const { position, target } = viewer.getCameraState();
    const shown = snapshot();
    const renders = viewer.renderCount;
    viewer.restoreCameraState({ position: position.map((v) => v * 0.8), target, isOrtho: false, orthoZoom: 1 });
    while (viewer.renderCount === renders) await refresh();
    const standIn = { counted: viewer.renderCount - renders, stillOwed: loop.stale(), changed: differing(shown, snapshot()) };
    while (loop.stale()) await refresh();
    const moved = againAtOnce();
    return { first, standIn, moved, pixels: copy.width * copy.height };
  });
  assert.deepEqual([result.first.software, result.first.stepped], [true, true], 'drawn in steps in software rendering');
  assert.ok(result.first.drawn > result.pixels / 20, `the model is on the canvas (${result.first.drawn} pixels)`);
  assert.equal(result.first.differing, 0, 'the complete picture is the one drawn at once');
  assert.deepEqual([result.standIn.counted, result.standIn.stillOwed], [1, true], 'a stand-in frame, counted, the complete one still owed');
  assert.ok(result.standIn.changed > result.pixels / 100, `the stand-in shows the new view (${result.standIn.changed} pixels changed)`);
  assert.equal(result.moved.differing, 0, 'the complete picture of the new view is the one drawn at once');
});
