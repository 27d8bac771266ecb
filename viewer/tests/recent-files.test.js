// The recent-files list: one entry per file (paths compared by the platform's rule), newest
// first, at most 12, thumbnails kept across re-opens, and a full storage handled.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRecentFiles, RECENT_KEY } from '../shell/recent-files.js';
import { siblingIndex } from '../shell/folder-nav.js';

/** A key-value store that refuses writes longer than `limit` characters, as a full storage does. */
function memoryStorage(limit = Infinity) {
  const items = new Map();
  return {
    items,
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem: (key, value) => {
      if (String(value).length > limit) throw new Error('QuotaExceededError');
      items.set(key, String(value));
    },
  };
}

const entry = (path, extra = {}) => ({ path, name: path.split(/[\\/]/).pop(), ext: 'stl', size: 10, openedAt: 1, ...extra });
const THUMB = 'data:image/jpeg;base64,AAAA';
const paths = (list) => list.map((e) => e.path);

test('re-opening a file moves it first and keeps its thumbnail; Windows ignores case, Linux does not', () => {
  const windows = createRecentFiles({ storage: memoryStorage(), platform: 'windows' });
  windows.record(entry('c:\\a\\PART.STL', { thumbnail: THUMB }));
  windows.record(entry('C:\\b\\other.stl'));
  const list = windows.record(entry('C:\\A\\part.stl'));
  assert.deepEqual(paths(list), ['C:\\A\\part.stl', 'C:\\b\\other.stl']);
  assert.equal(list[0].thumbnail, THUMB);

  const linux = createRecentFiles({ storage: memoryStorage(), platform: 'linux' });
  linux.record(entry('/a/PART.STL', { thumbnail: THUMB }));
  const two = linux.record(entry('/a/part.stl'));
  assert.deepEqual(paths(two), ['/a/part.stl', '/a/PART.STL']);
  assert.equal(two[0].thumbnail, undefined, 'another file gets no thumbnail of its look-alike');
  assert.equal(linux.setThumbnail('/a/part.stl', 'data:image/png;base64,BB'), true);
  assert.equal(linux.thumbnailOf('/a/PART.STL'), null);
  assert.equal(linux.thumbnailOf('/a/part.stl'), 'data:image/png;base64,BB');
  assert.deepEqual(linux.entries().map((e) => e.thumbnail), ['data:image/png;base64,BB', THUMB]);
});

test('a thirteenth file pushes the oldest out; stored text that is not a list reads as empty', () => {
  const storage = memoryStorage();
  const recent = createRecentFiles({ storage, platform: 'linux' });
  for (let i = 1; i <= 13; i++) recent.record(entry(`/m/part${i}.stl`));
  const list = recent.read();
  assert.equal(list.length, 12);
  assert.equal(list[0].path, '/m/part13.stl');
  assert.equal(list.at(-1).path, '/m/part2.stl');
  for (const stored of ['not json', '{"path":"/x"}', 'null', '42']) {
    storage.items.set(RECENT_KEY, stored);
    assert.deepEqual(recent.read(), [], stored);
  }
  storage.items.set(RECENT_KEY, JSON.stringify([...Array(20)].map((_, i) => entry(`/m/${i}.stl`))));
  assert.equal(recent.read().length, 12);
});

test('with the storage full of thumbnails a new file keeps the list without any thumbnail; values that are not images are never used', () => {
  const storage = memoryStorage(1800);
  const recent = createRecentFiles({ storage, platform: 'linux' });
  const big = `data:image/jpeg;base64,${'A'.repeat(400)}`;
  for (let i = 1; i <= 3; i++) recent.record(entry(`/m/${i}.stl`, { thumbnail: big }));
  assert.ok(recent.read().every((e) => e.thumbnail === big), 'three thumbnails fill the storage');
  const list = recent.record(entry('/m/new.stl', { thumbnail: big }));
  assert.deepEqual(paths(list), ['/m/new.stl', '/m/3.stl', '/m/2.stl', '/m/1.stl']);
  assert.ok(list.every((e) => e.thumbnail === undefined));

  const nothing = createRecentFiles({ storage: memoryStorage(10), platform: 'linux' });
  assert.deepEqual(nothing.record(entry('/m/x.stl')), [], 'a storage that takes nothing gives up silently');

  const plain = createRecentFiles({ storage: memoryStorage(), platform: 'linux' });
  plain.record(entry('/m/x.stl', { thumbnail: 'javascript:alert(1)' }));
  assert.equal(plain.setThumbnail('/m/x.stl', 'https://example.com/x.png'), false);
  assert.equal(plain.read()[0].thumbnail, undefined);
});

test('the open file\'s place among its siblings follows the platform rule', () => {
  const siblings = ['/m/a.stl', '/m/B.stl', '/m/c.stl'];
  assert.equal(siblingIndex(siblings, '/m/B.stl', 'linux'), 1);
  assert.equal(siblingIndex(siblings, '/m/b.stl', 'linux'), -1);
  assert.equal(siblingIndex(['C:\\M\\A.STL', 'C:\\M\\b.stl'], 'c:\\m\\a.stl', 'windows'), 0);
  assert.equal(siblingIndex(siblings, null, 'linux'), -1);
});
