// Throughput of the localfile scheme in the desktop app: a cached 256 MiB file read into an
// ArrayBuffer in the page, whole in one request and as parallel byte ranges, each several
// times, in the ways the page can take a body, and handed over by the host to its page
// extension; checks the bytes arrived intact (a sum over every 4096th byte).
// Usage: node bench/localfile/scheme-throughput.bench.js [runs]; writes
// bench/results/localfile-throughput.json.
import { existsSync, mkdirSync, openSync, readFileSync, writeFileSync, writeSync, closeSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDesktop } from '../../e2e/support/desktop.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const RUNS = Number(process.argv[2] ?? 3);
const SIZE = 256 * 2 ** 20;
const FILE = resolve(ROOT, 'build-bench', 'localfile', 'bytes-256m.bin');

function ensureFile() {
  mkdirSync(resolve(FILE, '..'), { recursive: true });
  if (!existsSync(FILE)) {
    const fd = openSync(FILE, 'w');
    const chunk = Buffer.alloc(2 ** 20);
    for (let m = 0; m < SIZE / chunk.length; m += 1) {
      for (let i = 0; i < chunk.length; i += 1) chunk[i] = (i * 31 + m * 7) & 255;
      writeSync(fd, chunk);
    }
    closeSync(fd);
  }
  const bytes = readFileSync(FILE); // into the page cache
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 4096) sum += bytes[i];
  return sum;
}

// Runs in the page: reads the file `runs` times and reports the fastest run. `how`: "array"
// is one request read with Response.arrayBuffer(); "stream" one request whose body stream is
// copied into a buffer of the announced length; "ranges" `parts` parallel range requests
// read the same way into their places; "handed" the host's handover of the opened file.
async function readInPage(path, size, how, parts, runs) {
  // The handed file read the way the viewer reads it: 8 MiB at a time into one buffer, each
  // piece copied out (here into its place in the whole).
  const handOver = (id) => new Promise((resolve, reject) => {
    const previous = globalThis.__kestruneFileArrived;
    globalThis.__kestruneFileArrived = (arrivedId, length, error) => {
      if (arrivedId !== id) return previous?.(arrivedId, length, error);
      globalThis.__kestruneFileArrived = previous;
      if (error !== null) return reject(new Error(error));
      const whole = new Uint8Array(length);
      const piece = new ArrayBuffer(8 * 2 ** 20);
      for (let at = 0; at < length;) {
        const count = globalThis.__kestruneReadFile(id, piece);
        if (!(count > 0)) return reject(new Error(`read answered ${count} at ${at}`));
        whole.set(new Uint8Array(piece, 0, count), at);
        at += count;
      }
      globalThis.__kestruneReadFile(id, null);
      return resolve(whole.buffer);
    };
    window.__KESTRUNE_INTERNALS__.invoke('hand_file_to_page', { id, path }).catch(reject);
  });
  const url = `${window.__KESTRUNE_INTERNALS__.fileUrlPrefix}/posix/${path.split('/').filter(Boolean).map(encodeURIComponent).join('/')}`;
  const pour = async (response, into, at) => {
    const reader = response.body.getReader();
    for (let offset = at; ;) {
      const { done, value } = await reader.read();
      if (done) return;
      into.set(value, offset);
      offset += value.length;
    }
  };
  let best = Infinity;
  let sum = 0;
  for (let run = 0; run < runs; run += 1) {
    const start = performance.now();
    let bytes;
    if (how === 'handed') {
      bytes = new Uint8Array(await handOver(`bench-${run}`));
    } else if (how === 'array') {
      bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    } else if (how === 'stream') {
      const response = await fetch(url);
      bytes = new Uint8Array(Number(response.headers.get('Content-Length')));
      await pour(response, bytes, 0);
    } else {
      bytes = new Uint8Array(size);
      const step = Math.ceil(size / parts);
      await Promise.all(Array.from({ length: parts }, async (_, i) => {
        const from = i * step;
        const to = Math.min(size, from + step) - 1;
        await pour(await fetch(url, { headers: { Range: `bytes=${from}-${to}` } }), bytes, from);
      }));
    }
    best = Math.min(best, performance.now() - start);
    sum = 0;
    for (let i = 0; i < bytes.length; i += 4096) sum += bytes[i];
  }
  return { ms: best, sum };
}

const expectedSum = ensureFile();
const desktop = await startDesktop([]);
const rows = [];
try {
  await desktop.waitFor(() => Boolean(window.__KESTRUNE_INTERNALS__), 30000);
  for (const [how, parts] of [['array', 1], ['stream', 1], ['ranges', 4], ['ranges', 8], ['handed', 1]]) {
    const r = await desktop.evaluate(readInPage, FILE, SIZE, how, parts, RUNS);
    if (r.sum !== expectedSum) throw new Error(`bytes differ (${how}, ${parts}): sum ${r.sum}, expected ${expectedSum}`);
    rows.push({ how, parts, ms: Math.round(r.ms), mbPerS: Math.round(SIZE / 1e6 / (r.ms / 1000)) });
  }
} finally {
  await desktop.close();
}
console.log(`localfile scheme, ${SIZE / 2 ** 20} MiB cached file, fastest of ${RUNS} runs`);
console.table(rows);
const out = fileURLToPath(new URL('../results/localfile-throughput.json', import.meta.url));
writeFileSync(out, `${JSON.stringify({ date: new Date().toISOString(), runs: RUNS, bytes: SIZE, rows }, null, 2)}\n`);
