// The recent-files list kept in the document's storage (newest first, at most 12, one entry per
// file) and the in-memory cache of thumbnails by path. Storage failures are silent: reading
// gives an empty list, writing falls back to the list without thumbnails, then to nothing.
import { pathKey } from './path-key.js';

export const RECENT_KEY = 'viewer3d_recent_v1';
export const RECENT_LIMIT = 12;

const isThumbnail = (value) => typeof value === 'string' && value.startsWith('data:image/');
const isEntry = (e) => e !== null && typeof e === 'object' && typeof e.path === 'string' && e.path !== '';

/** storage: a key-value store (localStorage); platform: how paths compare. */
export function createRecentFiles({ storage, platform = null }) {
  const thumbnails = new Map();
  const key = (path) => pathKey(path, platform);

  function read() {
    try {
      const value = JSON.parse(storage.getItem(RECENT_KEY));
      return Array.isArray(value) ? value.filter(isEntry).slice(0, RECENT_LIMIT) : [];
    } catch {
      return [];
    }
  }

  function write(list) {
    try {
      storage.setItem(RECENT_KEY, JSON.stringify(list));
      return true;
    } catch {
      return false;
    }
  }

  /** Puts the entry first; it keeps the thumbnail the file had when none is given. */
  function record(entry) {
    const list = read();
    const found = list.find((e) => key(e.path) === key(entry.path));
    const fresh = { ...entry };
    if (!isThumbnail(fresh.thumbnail)) {
      delete fresh.thumbnail;
      if (isThumbnail(found?.thumbnail)) fresh.thumbnail = found.thumbnail;
    }
    const next = [fresh, ...list.filter((e) => key(e.path) !== key(entry.path))].slice(0, RECENT_LIMIT);
    if (!write(next)) write(next.map(({ thumbnail, ...rest }) => rest));
    return read();
  }

  /** Caches a thumbnail and gives it to the file's entry; true when the list changed. */
  function setThumbnail(path, dataUrl) {
    if (!isThumbnail(dataUrl)) return false;
    thumbnails.set(key(path), dataUrl);
    const list = read();
    const entry = list.find((e) => key(e.path) === key(path));
    if (!entry) return false;
    entry.thumbnail = dataUrl;
    write(list);
    return true;
  }

  /** The cached thumbnail of a path, or null. */
  const thumbnailOf = (path) => thumbnails.get(key(path)) ?? null;

  /** The stored list, with its thumbnails taken into the cache. */
  function entries() {
    const list = read();
    for (const e of list) if (isThumbnail(e.thumbnail)) thumbnails.set(key(e.path), e.thumbnail);
    return list;
  }

  return { read, record, setThumbnail, thumbnailOf, entries, isThumbnail };
}
