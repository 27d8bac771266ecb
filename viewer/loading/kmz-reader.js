// KMZ packages: the COLLADA models the KML names (a link to another host is looked for by its
// file name inside the package; a package whose links find nothing shows every model it
// holds), with textures found inside the package by their path relative to the model, in any
// case, or by file name; a texture the package lacks gives one warning and is never fetched.
import { unzipSync } from 'fflate';
import { Group } from 'three';
import { ColladaLoader } from 'three/addons/loaders/ColladaLoader.js';
import { decodeText } from './text-decoding.js';
import { UserFacingError } from '../base/user-facing-error.js';
import { ABSENT_RESOURCE, missingResourceWarning } from './resource-manager.js';
import { resourceName } from './resource-urls.js';

export const KMZ_NO_MODEL_MESSAGE = 'KMZ-архив не содержит 3D-модели COLLADA (.dae).';
export const KMZ_DAMAGED_MESSAGE = 'KMZ-файл повреждён: это не ZIP-архив или архив обрезан.';

// Package entries are addressed under this origin, which no request ever reaches.
const PACKAGE_ORIGIN = 'https://kmz.package.invalid/';

const lower = (text) => text.toLowerCase();
const baseName = (path) => path.split('/').pop();

function decodedPath(url) {
  try {
    return decodeURIComponent(new URL(url).pathname.slice(1));
  } catch {
    return null;
  }
}

/** The entry a model's reference means: by path, in any case, then by file name. */
function findEntry(entries, path) {
  if (path === null) return null;
  if (entries.has(path)) return path;
  const names = [...entries.keys()];
  return names.find((name) => lower(name) === lower(path))
    ?? names.find((name) => lower(baseName(name)) === lower(baseName(path))) ?? null;
}

/** Model entries the package's KML links to, in order; every .dae when the links find none. */
function modelEntries(entries) {
  const names = [...entries.keys()];
  const kml = entries.has('doc.kml') ? 'doc.kml' : names.find((name) => lower(name).endsWith('.kml'));
  const linked = [];
  if (kml) {
    const document = new DOMParser().parseFromString(decodeText(entries.get(kml)), 'application/xml');
    for (const href of document.querySelectorAll('Model Link href, Model Link > href')) {
      const text = href.textContent.trim();
      const path = /^[a-z][a-z0-9+.-]*:/i.test(text) ? baseName(text.split(/[?#]/)[0]) : text;
      const entry = findEntry(entries, decodedPath(new URL(path, PACKAGE_ORIGIN).href));
      if (entry && lower(entry).endsWith('.dae') && !linked.includes(entry)) linked.push(entry);
    }
  }
  return linked.length > 0 ? linked : names.filter((name) => lower(name).endsWith('.dae'));
}

/**
 * Reads a KMZ package into { scenes, release }: one COLLADA scene per model, and a function
 * that releases the texture URLs made for the package once its textures have loaded.
 * Textures load through `manager`; those the package lacks are reported into `warnings`.
 */
export function readKmzPackage(bytes, manager, warnings) {
  let entries;
  try {
    entries = new Map(Object.entries(unzipSync(new Uint8Array(bytes))).filter(([name]) => !name.endsWith('/')));
  } catch {
    throw new UserFacingError(KMZ_DAMAGED_MESSAGE);
  }
  const models = modelEntries(entries);
  if (models.length === 0) throw new UserFacingError(KMZ_NO_MODEL_MESSAGE);
  const made = [];
  const modifier = (url) => {
    if (/^(data|blob):/i.test(url)) return url;
    const inPackage = url.startsWith(PACKAGE_ORIGIN) ? decodedPath(url) : baseName(url.split(/[?#]/)[0]);
    const entry = findEntry(entries, inPackage);
    if (!entry) {
      const name = resourceName(url);
      if (!warnings.some((warning) => warning.includes(name))) warnings.push(missingResourceWarning(name));
      return ABSENT_RESOURCE;
    }
    const objectUrl = URL.createObjectURL(new Blob([entries.get(entry)]));
    made.push(objectUrl);
    return objectUrl;
  };
  const scenes = [];
  // The reader resolves its texture URLs while it parses, so the package's lookup stands only then.
  manager.withUrlLookup(modifier, () => {
    for (const model of models) {
      const folder = model.includes('/') ? model.slice(0, model.lastIndexOf('/') + 1) : '';
      const base = PACKAGE_ORIGIN + folder.split('/').map(encodeURIComponent).join('/');
      const result = new ColladaLoader(manager).parse(decodeText(entries.get(model)), base);
      if (result?.scene) scenes.push(result.scene);
    }
  });
  return { scenes, release: () => made.forEach((url) => URL.revokeObjectURL(url)) };
}

/** The scenes of a package in one group. */
export function groupOf(scenes) {
  const group = new Group();
  for (const scene of scenes) group.add(scene);
  return group;
}
