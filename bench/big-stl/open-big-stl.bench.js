// Opening a big binary STL: the desktop app against fstl and f3d, interleaved, on the same
// generated files (a bumpy torus of about 10^6 and 5·10^6 triangles) in one Xvfb display with
// software rendering. Time to the first frame (ours: its own `kestrune:model-shown` line; every
// program also by watching the screen until its picture settles) and the peak memory of each
// program's whole process tree. Installs fstl, f3d and xwd from Debian when missing (as root).
// Usage: node bench/big-stl/open-big-stl.bench.js [--rounds 3] [--sizes 1e6,5e6] [--only ours,fstl,f3d] [--first-start]
// Writes bench/results/big-stl.json (big-stl-first-start.json with --first-start: every start
// with empty data and cache folders, so nothing kept by an earlier start, the GL driver's shader
// cache neither) and prints the ratios ours / peer.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { writeTorusStl } from './torus-stl.js';
import { startPeakSampler } from './process-memory.js';
import { watchUntilStable } from './screen-watch.js';
import { ensureDebianTools } from '../debian-tools.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const BUILD_DIR = resolve(ROOT, process.env.KESTRUNE_BUILD_DIR || 'build');
const HOST = join(BUILD_DIR, 'host', 'kestrune');
const DATA = resolve(ROOT, 'build-bench', 'big-stl');
const SHOWN = 'kestrune:model-shown';

const argValue = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const ROUNDS = Number(argValue('--rounds', 3));
const SIZES = argValue('--sizes', '1e6,5e6').split(',').map(Number);
const ONLY = argValue('--only', 'ours,fstl,f3d').split(',');
const FIRST_START = process.argv.includes('--first-start');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : NaN;
};

function ensureFile(triangles) {
  mkdirSync(DATA, { recursive: true });
  const path = join(DATA, `torus-${triangles.toExponential().replace('+', '')}.stl`);
  if (!existsSync(path)) writeTorusStl(path, triangles);
  readFileSync(path); // into the page cache, as for every later run
  return path;
}

function startXvfb() {
  return new Promise((resolveStart, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1440x900x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolveStart({ display: `:${text.trim()}`, process: xvfb });
    });
    xvfb.once('error', reject);
  });
}

const shellQuote = (text) => `'${text.replaceAll("'", "'\\''")}'`;

const PROGRAMS = {
  // Under script(1) the web process writes to a terminal, which flushes the console line at
  // once; into a pipe it would stay buffered until the program exits.
  ours: (file) => ({
    command: 'script', args: ['-qfec', `${shellQuote(HOST)} ${shellQuote(file)}`, '/dev/null'],
    env: { KESTRUNE_CONSOLE: '1' }, signal: SHOWN,
  }),
  fstl: (file) => ({ command: 'fstl', args: [file] }),
  f3d: (file) => ({ command: 'f3d', args: ['--dry-run', file] }),
};

/** One start of one program on one file: { signalMs, screenMs, peakBytes, processes }. */
async function runOnce(name, file, display) {
  const program = PROGRAMS[name](file);
  const config = mkdtempSync(join(tmpdir(), 'kestrune-bench-'));
  const env = { ...process.env, ...program.env, DISPLAY: display, XDG_CONFIG_HOME: config };
  if (FIRST_START) Object.assign(env, { XDG_DATA_HOME: join(config, 'data'), XDG_CACHE_HOME: join(config, 'cache') });
  const t0 = performance.now();
  const child = spawn(program.command, program.args, { env, detached: true, stdio: ['ignore', 'pipe', 'ignore'] });
  const sampler = startPeakSampler(child.pid);
  let signalMs = NaN;
  let exited = false;
  let pending = '';
  child.on('exit', () => { exited = true; });
  child.stdout.on('data', (chunk) => {
    pending += chunk;
    const lines = pending.split('\n');
    pending = lines.pop();
    if (program.signal && Number.isNaN(signalMs) && lines.some((l) => l.includes(program.signal))) signalMs = performance.now() - t0;
  });
  try {
    const screen = await watchUntilStable(display, t0, { shouldStop: () => exited });
    if (program.signal) {
      const end = performance.now() + 60000;
      while (Number.isNaN(signalMs) && !exited && performance.now() < end) await sleep(50);
    }
    const memory = sampler.stop();
    return { signalMs, screenMs: screen.stable ? screen.finalMs : NaN, ...memory };
  } finally {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch { /* already gone */ }
    while (!exited) await sleep(50);
    rmSync(config, { recursive: true, force: true });
    await sleep(500);
  }
}

ensureDebianTools([['fstl', 'fstl'], ['f3d', 'f3d'], ['xwd', 'x11-apps']]);
if (ONLY.includes('ours') && !existsSync(HOST)) throw new Error(`host binary missing: ${HOST} (run scripts/build first)`);
const files = SIZES.map((n) => ({ triangles: n, path: ensureFile(n) }));
const xvfb = await startXvfb();
const samples = {};
try {
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const { triangles, path } of files) {
      // Each round starts with another program, so no one always runs first or last.
      const order = ONLY.map((_, i) => ONLY[(i + round) % ONLY.length]);
      for (const name of order) {
        const result = await runOnce(name, path, xvfb.display);
        (samples[`${triangles}:${name}`] ??= []).push(result);
        const shown = Number.isFinite(result.signalMs) ? `signal ${Math.round(result.signalMs)} ms, ` : '';
        console.log(`round ${round + 1} ${triangles} ${name}: ${shown}screen ${Math.round(result.screenMs)} ms, peak ${(result.peakBytes / 2 ** 20).toFixed(0)} MiB over ${result.processes} processes`);
      }
    }
  }
} finally {
  xvfb.process.kill('SIGTERM');
}

const rows = [];
for (const { triangles, path } of files) {
  const row = { triangles, bytes: statSync(path).size };
  for (const name of ONLY) {
    const list = samples[`${triangles}:${name}`] ?? [];
    const firstFrame = list.map((s) => (Number.isFinite(s.signalMs) ? s.signalMs : s.screenMs));
    row[name] = {
      firstFrameMs: Math.round(median(firstFrame)),
      screenMs: Math.round(median(list.map((s) => s.screenMs))),
      peakMiB: Math.round(median(list.map((s) => s.peakBytes)) / 2 ** 20),
      runs: list,
    };
  }
  for (const peer of ONLY.filter((n) => n !== 'ours')) {
    if (!row.ours) break;
    row[`ours/${peer}`] = {
      time: +(row.ours.firstFrameMs / row[peer].firstFrameMs).toFixed(2),
      memory: +(row.ours.peakMiB / row[peer].peakMiB).toFixed(2),
    };
  }
  rows.push(row);
}

console.table(rows.map((row) => Object.fromEntries([
  ['triangles', row.triangles],
  ...ONLY.flatMap((n) => [[`${n} ms`, row[n].firstFrameMs], [`${n} MiB`, row[n].peakMiB]]),
  ...ONLY.filter((n) => n !== 'ours' && row.ours).flatMap((p) => [[`time ours/${p}`, row[`ours/${p}`].time], [`mem ours/${p}`, row[`ours/${p}`].memory]]),
])));
const out = fileURLToPath(new URL(`../results/${FIRST_START ? 'big-stl-first-start' : 'big-stl'}.json`, import.meta.url));
writeFileSync(out, `${JSON.stringify({ date: new Date().toISOString(), rounds: ROUNDS, firstStart: FIRST_START, rows }, null, 2)}\n`);
console.log(`wrote ${out}`);
