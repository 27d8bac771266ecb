// The localfile scheme in the real web view: the page (origin kestrune://localhost) reads
// local files cross-origin, by range and header-only, with the CORS-exposed headers readable;
// and files the host hands to the page through its web process extension.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop } from '../support/desktop.js';
import { localFileUrl } from '../../viewer/loading/local-file-url.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-localfile-'));
const data = Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 251));
const dataPath = join(folder, 'Деталь #1.bin');
writeFileSync(dataPath, data);
mkdirSync(join(folder, 'Textures'));
writeFileSync(join(folder, 'model.obj'), 'mtllib model.mtl\n');
writeFileSync(join(folder, 'Textures', 'WOOD.PNG'), 'not really a png');
// Large enough to be streamed from the file rather than read up front.
const big = Buffer.from(Array.from({ length: 3 * 2 ** 20 + 17 }, (_, i) => (i * 131) >> 3));
const bigPath = join(folder, 'big.stl');
writeFileSync(bigPath, big);
const fnv = (bytes) => {
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
  return h;
};
let desktop;

before(async () => {
  desktop = await startDesktop();
  await desktop.waitFor(() => document.documentElement.dataset.booted === 'true');
  // The viewer's mapping runs here with the host-presence values the page was given.
  const { platform, fileUrlPrefix } = await desktop.evaluate(() => {
    const { platform: p, fileUrlPrefix: prefix } = window.__KESTRUNE_INTERNALS__;
    return { platform: p, fileUrlPrefix: prefix };
  });
  globalThis.__KESTRUNE_INTERNALS__ = { platform, fileUrlPrefix };
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

// Fetches a local path from the page; returns status, the named headers and the body bytes.
async function fetchFromPage(path, init, names) {
  const url = localFileUrl(path);
  const answer = await desktop.evaluate(async (u, options, headerNames) => {
    const response = await fetch(u, options);
    const headers = Object.fromEntries(headerNames.map((n) => [n, response.headers.get(n)]));
    const body = Array.from(new Uint8Array(await response.arrayBuffer()));
    return { status: response.status, headers, body };
  }, url, init, names);
  return { url, ...answer };
}

test('a Range request returns 206 with the exposed Content-Range readable', async () => {
  const r = await fetchFromPage(dataPath, { headers: { Range: 'bytes=900-' } },
    ['Content-Range', 'Content-Length', 'Accept-Ranges', 'Content-Type']);
  assert.match(r.url, /^localfile:\/\/localhost\/posix\//);
  assert.equal(r.status, 206);
  assert.deepEqual(r.headers, {
    'Content-Range': 'bytes 900-999/1000',
    'Content-Length': '100',
    'Accept-Ranges': 'bytes',
    'Content-Type': 'application/octet-stream',
  });
  assert.deepEqual(r.body, Array.from(data.subarray(900)));
});

test('HEAD returns the size without a body', async () => {
  const r = await fetchFromPage(dataPath, { method: 'HEAD' }, ['Content-Length']);
  assert.equal(r.status, 200);
  assert.equal(r.headers['Content-Length'], '1000');
  assert.deepEqual(r.body, []);
});

test('a texture in another letter case inside Textures is served', async () => {
  const r = await fetchFromPage(join(folder, 'wood.png'), {}, ['Content-Type']);
  assert.equal(r.status, 200);
  assert.equal(r.headers['Content-Type'], 'image/png');
  assert.equal(Buffer.from(r.body).toString(), 'not really a png');
});

test('a missing file is a readable 404 with its path', async () => {
  const missing = join(folder, 'nothing.stl');
  const r = await fetchFromPage(missing, {}, []);
  assert.equal(r.status, 404);
  assert.equal(Buffer.from(r.body).toString(), `File not found: ${missing}`);
});

test('a streamed file arrives byte-exactly, whole and by range', async () => {
  for (const [range, from, to] of [[null, 0, big.length], ['bytes=1000-2100999', 1000, 2101000]]) {
    const answer = await desktop.evaluate(async (u, r) => {
      const response = await fetch(u, r ? { headers: { Range: r } } : {});
      const bytes = new Uint8Array(await response.arrayBuffer());
      let h = 0x811c9dc5;
      for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
      return { status: response.status, length: bytes.length, hash: h, announced: response.headers.get('Content-Length') };
    }, localFileUrl(bigPath), range);
    assert.deepEqual(answer, {
      status: range ? 206 : 200, length: to - from, hash: fnv(big.subarray(from, to)), announced: String(to - from),
    }, String(range));
  }
});

// Asks the host to hand `path` to the page and reads it there in pieces of `piece` bytes;
// resolves what arrived: { length, hash, end } (end: what a read past the end answers), { error }
// or { refused }.
function handToPage(path, id, piece = 2 ** 20) {
  return desktop.evaluate((p, handId, pieceBytes) => new Promise((resolve) => {
    const previous = globalThis.__kestruneFileArrived;
    globalThis.__kestruneFileArrived = (arrivedId, size, error) => {
      if (arrivedId !== handId) return previous?.(arrivedId, size, error);
      globalThis.__kestruneFileArrived = previous;
      if (error !== null) return resolve({ error });
      const buffer = new ArrayBuffer(pieceBytes);
      let h = 0x811c9dc5;
      let length = 0;
      for (;;) {
        const count = globalThis.__kestruneReadFile(handId, buffer);
        if (count <= 0) break;
        for (const b of new Uint8Array(buffer, 0, count)) h = Math.imul(h ^ b, 0x01000193) >>> 0;
        length += count;
      }
      // Read to the end, the file is closed: the id is unknown from then on.
      return resolve({ length, size, hash: h, end: globalThis.__kestruneReadFile(handId, buffer) });
    };
    window.__KESTRUNE_INTERNALS__.invoke('hand_file_to_page', { id: handId, path: p }).catch((error) => {
      globalThis.__kestruneFileArrived = previous;
      resolve({ refused: String(error?.message ?? error) });
    });
  }), path, id, piece);
}

test('a file handed to the page arrives byte-exactly; what is not a regular file is refused', async () => {
  assert.deepEqual(await handToPage(bigPath, 'big'), { length: big.length, size: big.length, hash: fnv(big), end: -1 });
  assert.deepEqual(await handToPage(dataPath, 'small', 333), { length: data.length, size: data.length, hash: fnv(data), end: -1 });
  for (const [path, pattern] of [
    [folder, /^Not a regular file: /], ['/dev/zero', /^Not a regular file: /],
    [join(folder, 'nothing.stl'), /^Open error: /],
  ]) {
    const answer = await handToPage(path, path);
    assert.match(answer.refused ?? '', pattern, path);
  }
});
