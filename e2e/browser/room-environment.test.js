// The built-in room's pre-filter in headless Chromium against three's own PMREMGenerator on the
// same room, read in every direction at the mip level a material of a given roughness reads;
// the room read back, kept in IndexedDB and uploaded again.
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

/**
 * For each roughness, the largest and the mean difference between two environments over a grid
 * of directions, relative to the reference's mean brightness there. The reference is three's
 * generator, or with `roundTrip` the room drawn by `filter`, and the other that room read back,
 * kept and read from IndexedDB, and uploaded.
 */
function compareEnvironments(filter, roughnesses, { roundTrip = false } = {}) {
  return page.evaluate(async ({ filter, roughnesses, roundTrip }) => {
    const { THREE, viewer } = window.viewerPage;
    const { prefilterRoom, readRoomLevels, roomFilterKey, roomFromLevels, roomLevelsLength } = await import('/viewer/core/room-prefilter.js');
    const { readStoredRoom, storeRoom } = await import('/viewer/core/room-store.js');
    const { RoomEnvironment } = await import('/node_modules/three/examples/jsm/environments/RoomEnvironment.js');
    const { renderer } = viewer;
    let reference;
    let ours;
    if (roundTrip) {
      reference = prefilterRoom(renderer, filter);
      await storeRoom(roomFilterKey(filter), readRoomLevels(renderer, reference));
      ours = roomFromLevels(await readStoredRoom(roomFilterKey(filter), roomLevelsLength(filter)), filter);
    } else {
      const generator = new THREE.PMREMGenerator(renderer);
      const room = new RoomEnvironment();
      reference = generator.fromScene(room, 0.04);
      room.dispose();
      generator.dispose();
      ours = prefilterRoom(renderer, filter);
    }
    // The last level, as the materials find it (an uploaded cube keeps its levels per face).
    const maxLod = (texture) => (texture.isCompressedCubeTexture ? texture.image[0].mipmaps : texture.mipmaps).length - 1;
    // Directions over the sphere (longitude × latitude), each read at the material's level.
    const width = 64;
    const height = 32;
    const read = new THREE.ShaderMaterial({
      uniforms: { envMap: { value: null }, lod: { value: 0 }, flipX: { value: 1 } },
      vertexShader: 'varying vec2 vUv; void main() { vUv = uv; gl_Position = vec4(position.xy, 0.0, 1.0); }',
      fragmentShader: `
        varying vec2 vUv;
        uniform samplerCube envMap;
        uniform float lod;
        uniform float flipX;
        void main() {
          float phi = (vUv.x - 0.5) * 6.283185307;
          float theta = (vUv.y - 0.5) * 3.141592654;
          vec3 direction = vec3(cos(theta) * sin(phi), sin(theta), cos(theta) * cos(phi));
          gl_FragColor = vec4(textureLod(envMap, direction * vec3(flipX, 1.0, 1.0), lod).rgb, 1.0);
        }`,
    });
    const quad = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), read);
    quad.frustumCulled = false;
    const scene = new THREE.Scene();
    scene.add(quad);
    const camera = new THREE.OrthographicCamera();
    const target = new THREE.WebGLRenderTarget(width, height, { type: THREE.FloatType });
    const sample = (texture, roughness) => {
      read.uniforms.envMap.value = texture;
      // As the materials read it: a cube texture not drawn into is mirrored in x.
      read.uniforms.flipX.value = texture.isCubeTexture && !texture.isRenderTargetTexture ? -1 : 1;
      read.uniforms.lod.value = maxLod(texture) * roughness * (2 - roughness);
      renderer.setRenderTarget(target);
      renderer.render(scene, camera);
      const pixels = new Float32Array(width * height * 4);
      renderer.readRenderTargetPixels(target, 0, 0, width, height, pixels);
      renderer.setRenderTarget(null);
      return pixels;
    };
    const results = roughnesses.map((roughness) => {
      const a = sample(reference.texture, roughness);
      const b = sample(ours.texture, roughness);
      let sum = 0;
      let difference = 0;
      let largest = 0;
      for (let i = 0; i < a.length; i += 4) {
        for (let c = 0; c < 3; c += 1) {
          sum += a[i + c];
          const d = Math.abs(a[i + c] - b[i + c]);
          difference += d;
          largest = Math.max(largest, d);
        }
      }
      const mean = sum / (width * height * 3);
      return { roughness, largest: largest / mean, mean: difference / (width * height * 3) / mean, levels: maxLod(ours.texture) };
    });
    for (const disposable of [reference, ours, target, read, quad.geometry]) disposable.dispose();
    return results;
  }, { filter, roughnesses, roundTrip });
}

test('the room pre-filtered at full size gives three\'s PMREM at every roughness', async () => {
  const results = await compareEnvironments({ faceSize: 256, roughestFaceSize: 8, ggxSamples: 256, blurSigma: 0.04 }, [0, 0.1, 0.25, 0.4, 0.5, 0.75, 1]);
  for (const { roughness, largest, mean, levels } of results) {
    assert.equal(levels, 5);
    assert.ok(mean < 0.001, `roughness ${roughness}: mean difference ${mean}`);
    assert.ok(largest < 0.01, `roughness ${roughness}: largest difference ${largest}`);
  }
  assert.deepEqual(page.errors, []);
});

test('the software pre-filter gives the same light for the surfaces of loaded models', async () => {
  // Loaded materials keep their roughness within 0.38–0.52; 1 is the diffuse light. Half the
  // resolution shows at the edges of the room's lights, hence the larger largest difference.
  const results = await compareEnvironments({ faceSize: 128, roughestFaceSize: 4, ggxSamples: 64, blurSigma: 0.04 }, [0.38, 0.45, 0.52, 1]);
  for (const { roughness, largest, mean, levels } of results) {
    assert.equal(levels, 5);
    assert.ok(mean < 0.025, `roughness ${roughness}: mean difference ${mean}`);
    assert.ok(largest < 0.3, `roughness ${roughness}: largest difference ${largest}`);
  }
  assert.deepEqual(page.errors, []);
});

test('the software room read back, kept and uploaded again is the drawn room', async () => {
  const filter = { faceSize: 128, roughestFaceSize: 4, ggxSamples: 64, blurSigma: 0.04 };
  const results = await compareEnvironments(filter, [0, 0.1, 0.25, 0.45, 1], { roundTrip: true });
  for (const { roughness, largest, levels } of results) {
    assert.equal(levels, 5);
    assert.ok(largest < 1e-3, `roughness ${roughness}: largest difference ${largest}`);
  }
  // Only the key and the length it was kept under give it back.
  const kept = await page.evaluate(async (filter) => {
    const { roomFilterKey, roomLevelsLength } = await import('/viewer/core/room-prefilter.js');
    const { readStoredRoom } = await import('/viewer/core/room-store.js');
    const key = roomFilterKey(filter);
    const length = roomLevelsLength(filter);
    const same = await readStoredRoom(key, length);
    return {
      same: same?.length ?? null,
      otherSamples: await readStoredRoom(roomFilterKey({ ...filter, ggxSamples: 256 }), length),
      otherLength: await readStoredRoom(key, length - 4),
    };
  }, filter);
  assert.deepEqual(kept, { same: 524160, otherSamples: null, otherLength: null });
  assert.deepEqual(page.errors, []);
});
