// One loading manager per load, shared by all readers of that load: TGA and DDS textures,
// sub-resource URL rewriting under the model's folder, one warning per missing resource, and
// a way to wait for the resources readers go on fetching after they have returned, and a
// way for a package reader to serve sub-resources from its own entries.
import { LoadingManager } from 'three';
import { TGALoader } from 'three/addons/loaders/TGALoader.js';
import { DDSLoader } from 'three/addons/loaders/DDSLoader.js';
import { resourceName, rewriteResourceUrl } from './resource-urls.js';

export const missingResourceWarning = (name) => `Не найдена внешняя текстура/ресурс: ${name}`;

// Longest wait for outstanding resources before the load returns anyway.
const SETTLE_LIMIT_MS = 30000;

/**
 * `folderUrl` is the model's folder URL (null for a dropped file), `filePrefix` the local-file
 * URL prefix, `warnings` the load's warning list. Failures of the files the load reads as a
 * whole (the model, its MTL) are the load's own business and `ownFiles` keeps them out of
 * the missing-resource warnings.
 */
export function createResourceManager({ folderUrl = null, filePrefix = null, warnings }) {
  const manager = new LoadingManager();
  manager.addHandler(/\.tga$/i, new TGALoader(manager));
  manager.addHandler(/\.dds$/i, new DDSLoader(manager));
  let lookup = null;
  manager.setURLModifier((url) => {
    if (lookup) return lookup(url);
    return folderUrl ? rewriteResourceUrl(url, folderUrl, filePrefix) : url;
  });
  /** Runs `work` with `resolve(url)` deciding every sub-resource URL (a package's own entries). */
  manager.withUrlLookup = (resolve, work) => {
    lookup = resolve;
    try {
      return work();
    } finally {
      lookup = null;
    }
  };
  manager.ownFiles = new Set();
  const reported = new Set();
  manager.onError = (url) => {
    if (manager.ownFiles.has(url)) return;
    const name = resourceName(url);
    if (reported.has(name)) return;
    reported.add(name);
    warnings.push(missingResourceWarning(name));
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
