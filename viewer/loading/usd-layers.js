// USD layers that take geometry from other files (subLayers, references, payloads): the
// files they name are read through the load's manager from beside the layer, and the scene is
// composed with them; sublayer prims join the root layer's scene under its stage settings.
import { FileLoader } from 'three';
import { USDAParser } from 'three/addons/loaders/usd/USDAParser.js';
import { USDCParser } from 'three/addons/loaders/usd/USDCParser.js';
import { USDComposer } from 'three/addons/loaders/usd/USDComposer.js';
import { decodeText } from './text-decoding.js';

const MAX_LAYERS = 64;

export const usdMissingLayersMessage = (names, dropped = false) => (dropped
  ? `USD-файл берёт геометрию из других файлов, которых нет среди открытых: ${names.join(', ')}. `
    + 'Откройте их вместе с ним или перетащите всю папку.'
  : `USD-файл берёт геометрию из других файлов, которых нет рядом с ним: ${names.join(', ')}.`);

const CRATE_MAGIC = [0x50, 0x58, 0x52, 0x2d, 0x55, 0x53, 0x44, 0x43]; // PXR-USDC

export function isUsdCrate(bytes) {
  const view = new Uint8Array(bytes, 0, Math.min(8, bytes.byteLength));
  return CRATE_MAGIC.every((b, i) => view[i] === b);
}

/** Layer files a USDA text names (asset paths ending .usd, .usda or .usdc), and its subLayers. */
export function layerReferences(text) {
  const paths = (part) => [...part.matchAll(/@([^@\n]+?\.usd[ac]?)@/gi)].map((m) => m[1].trim());
  const subLayerList = /\bsubLayers\s*=\s*\[([^\]]*)\]/.exec(text);
  return { all: [...new Set(paths(text))], subLayers: subLayerList ? paths(subLayerList[1]) : [] };
}

const normalized = (url) => {
  try {
    return new URL(url).href;
  } catch {
    return url;
  }
};

const folderOf = (url) => url.slice(0, url.lastIndexOf('/') + 1);
const nameOf = (path) => path.split('/').pop();

/**
 * Composes a USDA root layer `text` found at `url` (null for a file without a folder) with the
 * layers it names. Resolves { group, missing } with the names of layer files that could not
 * be read.
 */
export async function composeUsdLayers(text, url, manager) {
  const usda = new USDAParser();
  const usdc = new USDCParser();
  const layers = new Map(); // normalized URL → { data, text }
  const missing = [];
  const pending = [[text, url]];
  while (pending.length > 0 && layers.size < MAX_LAYERS) {
    const [layerText, layerUrl] = pending.shift();
    for (const path of layerReferences(layerText).all) {
      let target = null;
      try {
        target = layerUrl ? new URL(path, layerUrl).href : null;
      } catch { /* a folder-less file cannot reach its layers */ }
      if (target && layers.has(target)) continue;
      try {
        if (!target) throw new Error(path);
        const bytes = await new FileLoader(manager).setResponseType('arraybuffer').loadAsync(target);
        if (bytes.byteLength === 0) throw new Error(path);
        const crate = isUsdCrate(bytes);
        const decoded = crate ? '' : decodeText(bytes);
        layers.set(target, { data: crate ? usdc.parseData(bytes) : usda.parseData(decoded), text: decoded });
        if (!crate) pending.push([decoded, target]);
      } catch {
        if (!missing.includes(nameOf(path))) missing.push(nameOf(path));
      }
    }
  }
  // The composer looks references up by base + path, unresolved; lookups go by resolved URL.
  const assets = new Proxy({}, {
    get: (_, key) => (typeof key === 'string' ? layers.get(normalized(key))?.data : undefined),
  });
  const composers = [];
  const compose = (data, layerUrl) => {
    const composer = new USDComposer(manager);
    composers.push(composer);
    return composer.compose(data, assets, {}, layerUrl ? folderOf(layerUrl) : '');
  };
  const group = compose(usda.parseData(text), url);
  const joinSubLayers = (layerText, layerUrl, seen) => {
    for (const path of layerReferences(layerText).subLayers) {
      let target;
      try {
        target = new URL(path, layerUrl).href;
      } catch {
        continue;
      }
      const layer = layers.get(target);
      if (!layer || seen.has(target)) continue;
      seen.add(target);
      const part = compose(layer.data, target);
      while (part.children.length > 0) group.add(part.children[0]);
      joinSubLayers(layer.text, target, seen);
    }
  };
  if (url) joinSubLayers(text, url, new Set([normalized(url)]));
  await Promise.all(composers.flatMap((composer) => composer.texturePromises).map((promise) => promise.catch(() => {})));
  return { group, missing };
}
