// Test page for the load pipeline: loads a request and describes the record as plain data.
import { Box3, BoxGeometry, Group, Mesh, MeshStandardMaterial, Texture, Vector3 } from 'three';
import { loadModel } from '/viewer/loading/load-pipeline.js';
import { normalizeScene } from '/viewer/loading/normalize-scene.js';

const LOAD_TIMEOUT_MS = 20000;

function describe(record) {
  let triangles = 0;
  let points = 0;
  let meshVertices = 0;
  let segments = 0;
  const textures = [];
  record.root.traverse((object) => {
    const geometry = object.geometry;
    if (object.isMesh) {
      triangles += (geometry.index ? geometry.index.count : geometry.getAttribute('position').count) / 3;
      meshVertices += geometry.getAttribute('position').count;
    }
    if (object.isPoints) points += geometry.getAttribute('position').count;
    if (object.isLineSegments) segments += (geometry.index ? geometry.index.count : geometry.getAttribute('position').count) / 2;
    for (const material of [object.material].flat()) {
      const image = material?.map?.image;
      if (image) textures.push({ width: image.width ?? 0, name: material.map.name, opacity: material.opacity });
    }
  });
  return {
    ok: true,
    rootName: record.root.name,
    loaderName: record.loaderName,
    defaultUp: record.defaultUp,
    defaultSourceUnit: record.defaultSourceUnit,
    usedBlenderBridge: record.usedBlenderBridge,
    isCadSolid: record.isCadSolid,
    animations: record.animations.length,
    warnings: record.warnings,
    triangles,
    points,
    meshVertices,
    segments,
    textures,
    size: new Box3().setFromObject(record.root).getSize(new Vector3()).toArray(),
  };
}

/**
 * Loads and describes; a failure becomes { ok: false, message }, a load that never ends a
 * timeout. The load starts in a task of its own, as from an event of the page: code the test
 * driver evaluates is exempt from the page's security policy, the page's own tasks are not.
 */
window.loadForTest = (request) => new Promise((resolve) => {
  setTimeout(() => {
    let timer;
    const timeout = new Promise((done) => {
      timer = setTimeout(() => done({ ok: false, message: 'TIMEOUT', isError: false }), LOAD_TIMEOUT_MS);
    });
    const load = loadModel(request).then(describe, (error) => ({
      ok: false, message: error?.message ?? String(error), isError: error instanceof Error,
    }));
    Promise.race([load, timeout]).then((result) => {
      clearTimeout(timer);
      resolve(result);
    });
  }, 0);
});

/**
 * Loads `bytes` (an array of byte values, or the bytes at `url`) as a dropped file named `name`,
 * with `sides` ({ name, url }) dropped beside it.
 */
window.dropForTest = async ({ name, url = null, bytes = null, sides = [], request = {} }) => {
  const data = url ? await (await fetch(url)).arrayBuffer() : new Uint8Array(bytes);
  const sideFiles = await Promise.all(sides.map(async (side) => new File([await (await fetch(side.url)).arrayBuffer()], side.name)));
  return window.loadForTest({ ...request, file: new File([data], name), sideFiles });
};

/**
 * Normalizes meshes whose textures hold images from blob: URLs, one decoded already and one
 * still loading; reports for each whether its URL still answers afterwards.
 */
window.blobReleaseForTest = async (pngBytes) => {
  const blobUrl = () => URL.createObjectURL(new Blob([new Uint8Array(pngBytes)], { type: 'image/png' }));
  const decoded = new Image();
  decoded.src = blobUrl();
  await decoded.decode();
  const loading = new Image();
  const loaded = new Promise((resolve) => loading.addEventListener('load', resolve, { once: true }));
  loading.src = blobUrl();
  const textured = (image) => new Mesh(new BoxGeometry(), new MeshStandardMaterial({ map: new Texture(image) }));
  normalizeScene(new Group().add(textured(decoded), textured(loading)));
  await loaded;
  await new Promise((resolve) => setTimeout(resolve, 0));
  const answers = (url) => fetch(url).then(() => true, () => false);
  return { decoded: await answers(decoded.src), loading: await answers(loading.src) };
};

window.loadingPageReady = true;
