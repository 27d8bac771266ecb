// Main-thread long tasks while a big binary STL opens in the browser build (the Vite-built viewer
// served from the build folder, in headless Chromium with software WebGL) and while the camera
// orbits it afterwards. Each task over 50 ms (PerformanceObserver 'longtask') is split into the
// time its WebGL calls took, by kind (upload, drawing, waiting for the GPU, shader compile), and
// the rest (script, layout); the longest are printed with that split and the phase they fell in.
// Usage: node bench/big-stl/long-tasks.bench.js [--sizes 1e6,5e6] [--rounds 2] [--out FILE]
// Writes bench/results/big-stl-long-tasks.json by default.
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { writeTorusStl } from './torus-stl.js';
import { INSTRUMENT_PAGE, summarize } from './long-task-split.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const BUILD_DIR = resolve(ROOT, process.env.KESTRUNE_BUILD_DIR || 'build');
const DIST = join(BUILD_DIR, 'viewer');
const DATA = resolve(ROOT, 'build-bench', 'big-stl');
const SHOWN = 'kestrune:model-shown';
const BUDGET_MS = 200;

const argValue = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const SIZES = argValue('--sizes', '1e6,5e6').split(',').map(Number);
const ROUNDS = Number(argValue('--rounds', 2));
const OUT = resolve(ROOT, argValue('--out', 'bench/results/big-stl-long-tasks.json'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function ensureFile(triangles) {
  mkdirSync(DATA, { recursive: true });
  const path = join(DATA, `torus-${triangles.toExponential().replace('+', '')}.stl`);
  if (!existsSync(path)) writeTorusStl(path, triangles);
  readFileSync(path);
  return path;
}

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png', '.hdr': 'application/octet-stream',
};

/** A static server of the built viewer on a free local port. */
function serveDist() {
  const server = createServer((request, response) => {
    const url = decodeURIComponent((request.url ?? '/').split('?')[0]);
    const path = normalize(join(DIST, url === '/' ? 'index.html' : url));
    if (!path.startsWith(DIST) || !existsSync(path) || !statSync(path).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream' });
    createReadStream(path).pipe(response);
  });
  return new Promise((resolveListen) => server.listen(0, '127.0.0.1', () => resolveListen(server)));
}

function findChromium() {
  if (process.env.KESTRUNE_CHROMIUM) return process.env.KESTRUNE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch { /* the next name */ }
  }
  throw new Error('Chromium not found on PATH (set KESTRUNE_CHROMIUM)');
}

/**
 * Drags the pointer along a loop over the canvas centre for about `ms` of wall time, as fast as
 * the page takes the moves (each move waits until the page has handled it); returns the moves made.
 */
async function orbit(page, ms) {
  const box = await page.locator('canvas.viewport-canvas').boundingBox();
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  const t0 = performance.now();
  let moves = 0;
  for (let elapsed = 0; elapsed < ms; elapsed = performance.now() - t0) {
    const a = (2 * Math.PI * elapsed) / ms;
    await page.mouse.move(cx + 160 * Math.sin(a), cy + 60 * (1 - Math.cos(a)));
    moves += 1;
    await sleep(16);
  }
  await page.mouse.up();
  return moves;
}

const renders = (page) => page.evaluate(() => window.__v5Api.getRenderCount());

/**
 * Waits until more than `after` frames have been drawn (the frame owed is complete), then until
 * none has been drawn for `quietMs`; at most `limitMs` in all.
 */
async function settle(page, after, quietMs, limitMs) {
  const t0 = performance.now();
  let last = await renders(page);
  while (last <= after && performance.now() - t0 < limitMs) {
    await sleep(250);
    last = await renders(page);
  }
  let since = performance.now();
  while (performance.now() - since < quietMs && performance.now() - t0 < limitMs) {
    await sleep(250);
    const count = await renders(page);
    if (count !== last) {
      last = count;
      since = performance.now();
    }
  }
}

/** One open of `file` in a fresh page: the long tasks with their split, by phase. */
async function runOnce(browser, base, file) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.addInitScript(INSTRUMENT_PAGE);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  const shown = new Promise((resolveShown) => {
    page.on('console', (message) => {
      if (message.text().startsWith(SHOWN)) resolveShown();
    });
  });
  const step = (text) => process.stderr.write(`  ${file}: ${text}\n`);
  await page.goto(`${base}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.booted === 'true', null, { timeout: 60000 });
  await sleep(1500);
  const marks = { open: await page.evaluate(() => performance.now()) };
  await page.setInputFiles('#web-file-input', file);
  await shown;
  step('shown, waiting for the full frame');
  marks.shown = await page.evaluate(() => performance.now());
  // The frame with shadows and ambient occlusion follows the first one.
  await settle(page, await renders(page), 2000, 120000);
  marks.orbit = await page.evaluate(() => performance.now());
  step('orbit');
  const rendersBefore = await renders(page);
  const moves = await orbit(page, 1500);
  marks.orbitEnd = await page.evaluate(() => performance.now());
  await settle(page, rendersBefore, 3000, 180000);
  marks.end = await page.evaluate(() => performance.now());
  const rendersOrbit = (await renders(page)) - rendersBefore;
  const record = await page.evaluate(() => window.__longTaskRecord.take());
  await page.close();
  return { ...summarize(record, marks), rendersOrbit, moves, shownMs: marks.shown - marks.open, errors };
}

const fmt = (ms) => `${Math.round(ms)}`;

async function main() {
  const server = await serveDist();
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    ],
  });
  const results = [];
  try {
    for (const size of SIZES) {
      const file = ensureFile(size);
      for (let round = 0; round < ROUNDS; round += 1) {
        const run = await runOnce(browser, base, file);
        results.push({ size, round, ...run });
        console.log(`\n${size.toExponential()} triangles, round ${round + 1}: shown after ${fmt(run.shownMs)} ms, `
          + `${run.moves} pointer moves in the orbit, ${run.rendersOrbit} frames during and after it${run.errors.length ? `, errors: ${run.errors.join('; ')}` : ''}`);
        for (const [phase, tasks] of Object.entries(run.phases)) {
          const over = tasks.filter((t) => t.duration > BUDGET_MS && t.kind !== 'upload').length;
          console.log(`  ${phase}: ${tasks.length} long tasks, longest ${fmt(tasks[0]?.duration ?? 0)} ms, `
            + `${over} over ${BUDGET_MS} ms that are not the upload`);
          for (const t of tasks.slice(0, 6)) {
            const split = Object.entries(t.split).filter(([, ms]) => ms >= 1).map(([k, ms]) => `${k} ${fmt(ms)}`).join(', ');
            const drawn = t.vertices ? `, ${(t.vertices / 1e6).toFixed(2)}·10⁶ vertices drawn` : '';
            console.log(`    ${fmt(t.duration).padStart(5)} ms at ${fmt(t.at).padStart(6)} ms  ${t.kind.padEnd(8)} (${split}${drawn})`);
          }
        }
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
  mkdirSync(resolve(OUT, '..'), { recursive: true });
  writeFileSync(OUT, `${JSON.stringify({ date: new Date().toISOString(), budgetMs: BUDGET_MS, results }, null, 2)}\n`);
  console.log(`\nwritten ${OUT}`);
}

await main();
