// One loading manager per load, shared by all readers of that load: TGA and DDS textures,
// sub-resource URL rewriting under the model's folder or lookup among the files dropped with
// the model, one warning per missing resource, and
// a way to wait for the resources readers go on fetching after they have returned, and a
// way for a package reader to serve sub-resources from its own entries.
import { LoadingManager } from 'three';
import { TGALoader } from 'three/addons/loaders/TGALoader.js';
import { DDSLoader } from 'three/addons/loaders/DDSLoader.js';
import { resourceName, rewriteResourceUrl } from './resource-urls.js';

export const missingResourceWarning = (name) => `Не найдена внешняя текстура/ресурс: ${name}`;

const OBJECT_URL = /^blob:.*\/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// What a sub-resource resolves to when it is known to be absent: it fails at once, unreported.
export const ABSENT_RESOURCE = 'data:,';

// Longest wait for outstanding resources before the load returns anyway.
const SETTLE_LIMIT_MS = 30000;

/**
 * `folderUrl` is the model's folder URL (null for a dropped file), `filePrefix` the local-file
 * URL prefix, `warnings` the load's warning list, `sideFiles` the files dropped or picked with
 * a dropped model (its buffers, MTL, textures), found by file name in any case. Failures of
 * the files the load reads as a whole (the model, its MTL) are the load's own business and
 * `ownFiles` keeps them out of the missing-resource warnings. `release()` frees what the side
 * files were served from.
 */
export function createResourceManager({ folderUrl = null, filePrefix = null, warnings, sideFiles = [] }) {
  const manager = new LoadingManager();
  manager.addHandler(/\.tga$/i, new TGALoader(manager));
  manager.addHandler(/\.dds$/i, new DDSLoader(manager));
  const reported = new Set();
  const report = (name) => {
    if (reported.has(name)) return;
    reported.add(name);
    warnings.push(missingResourceWarning(name));
  };
  const sideByName = new Map(sideFiles.map((file) => [file.name.toLowerCase(), file]));
  const served = new Map();
  /** A side file by the last component of a URL, served from an object URL; absent when none. */
  const fromSideFiles = (url) => {
    // Readers resolve relative names against the dropped model's object URL: only real object
    // URLs (ending in their identifier) are left alone.
    if (/^data:/i.test(url) || OBJECT_URL.test(url) || manager.ownFiles.has(url)) return url;
    const name = resourceName(url).split('\\').pop();
    const file = sideByName.get(name.toLowerCase());
    if (!file) {
      report(name);
      return ABSENT_RESOURCE;
    }
    if (!served.has(file)) served.set(file, URL.createObjectURL(file));
    return served.get(file);
  };
  let lookup = null;
  manager.setURLModifier((url) => {
    if (lookup) return lookup(url);
    if (folderUrl) return rewriteResourceUrl(url, folderUrl, filePrefix);
    return sideByName.size > 0 ? fromSideFiles(url) : url;
  });
  /** True when sub-resources can be looked for at all: beside the file on disk, or among side files. */
  manager.canResolve = () => Boolean(folderUrl) || sideByName.size > 0;
  manager.release = () => {
    for (const objectUrl of served.values()) URL.revokeObjectURL(objectUrl);
    served.clear();
  };
  /** Runs `work` with `resolve(url)` deciding every sub-resource URL (a package's own entries). */
  manager.withUrlLookup = (resolve, work) => {
    lookup = resolve;
    try {
      return work();
    } finally {
      lookup = null;
    }
  };
  manager.ownFiles = new Set([ABSENT_RESOURCE]);
  manager.onError = (url) => {
    if (manager.ownFiles.has(url)) return;
    report(resourceName(url));
  };
  let pending = 0;
  let waiters = [];
  const { itemStart, itemEnd } = manager;
  manager.itemStart = (url) => {
    pending += 1;
    itemStart(url);
  };
  manager.itemEnd = (url) => {
    itemEnd(url);
    pending = Math.max(0, pending - 1);
    if (pending === 0) {
      for (const resolve of waiters) resolve();
      waiters = [];
    }
  };
  /** Resolves once every resource started on this manager has loaded or failed. */
  manager.settled = () => {
    if (pending === 0) return Promise.resolve();
    return new Promise((resolve) => {
      const timer = setTimeout(resolve, SETTLE_LIMIT_MS);
      waiters.push(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  };
  return manager;
}
