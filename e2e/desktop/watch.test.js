// The real host's watcher thread: a watch armed from the page reports one save once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, statSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop } from '../support/desktop.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-watch-'));
const model = join(folder, 'Корпус.stl');
writeFileSync(model, 'solid a\nendsolid a\n');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let desktop;

before(async () => {
  desktop = await startDesktop();
  await desktop.waitFor(() => document.documentElement.dataset.booted === 'true');
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

// Payloads as the page received them, in JSON text.
const receivedEvents = () => desktop.evaluate(() => window.__watchEvents);

test('one save of the watched file gives exactly one event with its new size and time', async () => {
  const armed = await desktop.evaluate(async (path) => {
    const h = window.__KESTRUNE_INTERNALS__;
    window.__watchEvents = [];
    h.listen('watched-file-changed', (e) => window.__watchEvents.push(JSON.stringify(e.payload)));
    const watching = await h.invoke('set_watched_file', { path, enabled: true, knownSize: null, knownModifiedMs: null });
    return { watching, status: await h.invoke('get_watch_status', {}) };
  }, model);
  assert.deepEqual(armed, { watching: true, status: true });

  const content = 'solid a\nfacet normal 0 0 1\nendfacet\nendsolid a\n';
  writeFileSync(model, content);
  const saved = statSync(model);
  await desktop.waitFor(() => window.__watchEvents.length > 0, 10000);
  await sleep(3000);
  const events = await receivedEvents();
  // Compared as text, so the key order is checked too.
  const expected = { path: model, size: Buffer.byteLength(content), modifiedMs: Math.floor(saved.mtimeMs) };
  assert.deepEqual(events, [JSON.stringify(expected)]);
});

test('a switched-off watch reports nothing', async () => {
  const earlier = (await receivedEvents()).length;
  const result = await desktop.evaluate((path) => window.__KESTRUNE_INTERNALS__.invoke(
    'set_watched_file', { path, enabled: false, knownSize: null, knownModifiedMs: null }), model);
  assert.equal(result, false);
  writeFileSync(model, 'solid b\nendsolid b\n');
  await sleep(2500);
  assert.equal((await receivedEvents()).length, earlier);
  assert.equal(await desktop.evaluate(() => window.__KESTRUNE_INTERNALS__.invoke('get_watch_status', {})), false);
});
