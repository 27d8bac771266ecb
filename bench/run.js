// Kernel benchmark driver (scripts/bench runs it after a Release build):
//   node bench/run.js --native PATH --wasm PATH [--data DIR] [--sizes 1e4,1e5,1e6,2e6]
//                     [--min-ms 300] [--out bench/results/kernel.json]
// Generates the meshes and query sets once, times the native kernel (Google Benchmark),
// the kernel as WebAssembly, the plain JavaScript port and the JavaScript peers on the very
// same data, checks that their answers agree, prints the table and writes the results.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { jsPort } from './contenders/js-port.js';
import { peer } from './contenders/three-mesh-bvh.js';
import { wasm } from './contenders/wasm.js';
import { measure } from './measure.js';
import { querySets, randomSoup, sameCentroidSoup, subdividedSphere, torusKnot } from './meshes.js';
import { printTable } from './report.js';

const { values: args } = parseArgs({
  options: {
    native: { type: 'string' },
    wasm: { type: 'string' },
    data: { type: 'string', default: 'build-bench/data' },
    sizes: { type: 'string', default: '1e4,1e5,1e6,2e6' },
    'min-ms': { type: 'string', default: '300' },
    out: { type: 'string', default: 'bench/results/kernel.json' },
  },
});
const minMs = Number(args['min-ms']);
const sizes = args.sizes.split(',').map(Number);
const KINDS = {
  sphere: (n) => subdividedSphere(n),
  'torus-knot': (n) => torusKnot(n),
  'random-soup': (n) => randomSoup(n),
  'same-centroid': (n) => sameCentroidSoup(n),
};
// Every ray of the all-same-centroid soup passes the pile of triangles at the origin and
// tests nearly all of them, so it gets fewer queries.
const queryCounts = (kind, n) => (kind === 'same-centroid'
  ? { rays: Math.max(16, Math.min(2000, Math.round(4e6 / n))), points: Math.max(16, Math.min(2000, Math.round(4e6 / n))) }
  : { rays: 10000, points: 5000 });
// Queries run untimed before a set is measured: a tenth of it, at most 500.
const warmUp = (count) => Math.min(500, Math.ceil(count / 10));

function writeData(dir) {
  mkdirSync(dir, { recursive: true });
  const lines = [];
  for (const [kind, make] of Object.entries(KINDS)) {
    for (const size of sizes) {
      const mesh = make(size);
      const name = `${kind}-${mesh.soup.length / 9}`;
      const q = querySets(mesh.soup, queryCounts(kind, size));
      const file = (suffix, array) => {
        if (!array) return '-';
        writeFileSync(`${dir}/${name}.${suffix}`, new Uint8Array(array.buffer, array.byteOffset, array.byteLength));
        return `${name}.${suffix}`;
      };
      lines.push([name, mesh.soup.length / 9, file('soup.f32', mesh.soup), file('pos.f32', mesh.positions),
        file('idx.u32', mesh.indices), file('rays.f64', q.randomRays), file('axis.f64', q.axisRays),
        file('points.f64', q.points)].join(' '));
    }
  }
  writeFileSync(`${dir}/manifest.txt`, `${lines.join('\n')}\n`);
  return lines.map((line) => line.split(' '));
}

function readArray(dir, name, Type) {
  if (name === '-') return null;
  const bytes = readFileSync(`${dir}/${name}`);
  return new Type(bytes.buffer, bytes.byteOffset, bytes.byteLength / Type.BYTES_PER_ELEMENT).slice();
}

// Three repetitions, the fastest counts (as for the Node contenders).
function runNative(binary, dir) {
  progress('native: running Google Benchmark…');
  const run = spawnSync(binary, [`--data=${dir}`, '--benchmark_format=json', '--benchmark_repetitions=3',
    `--benchmark_min_time=${minMs / 3000}`], { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'inherit'] });
  if (run.status !== 0) throw new Error(`${binary} failed (${run.status ?? run.error})`);
  const results = new Map();
  for (const b of JSON.parse(run.stdout).benchmarks) {
    if (b.run_type !== 'iteration') continue;
    const ms = b.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit];
    const seen = results.get(b.run_name);
    if (!seen || ms < seen.ms) results.set(b.run_name, { ms, perSecond: b.items_per_second, counters: b });
  }
  return results;
}

const contenders = [wasm, jsPort, peer];
const startedAt = Date.now();
const progress = (text) => console.error(`[${((Date.now() - startedAt) / 1000).toFixed(0)} s] ${text}`);

function timeMesh(name, files, dir, native) {
  const soup = readArray(dir, files[2], Float32Array);
  const mesh = { soup, positions: readArray(dir, files[3], Float32Array), indices: readArray(dir, files[4], Uint32Array) };
  const sets = { ray_random: readArray(dir, files[5], Float64Array), ray_axis: readArray(dir, files[6], Float64Array) };
  const points = readArray(dir, files[7], Float64Array);
  const triangles = soup.length / 9;
  const rows = [];
  const row = (op, unit) => {
    const r = { mesh: name.replace(/-\d+$/, ''), triangles, op, unit, values: {}, checks: {} };
    rows.push(r);
    return r;
  };
  const build = row('build', 'ms');
  const memory = row('memory', 'B/tri');
  const queries = { ray_random: row('ray_random', 'M/s'), ray_axis: row('ray_axis', 'M/s'), closest: row('closest', 'M/s') };
  const nb = native.get(`build/${name}`);
  build.values.native = nb.ms;
  memory.values.native = nb.counters.bytes / triangles;
  for (const op of ['ray_random', 'ray_axis']) {
    const n = native.get(`${op}/${name}`);
    queries[op].values.native = n.perSecond / 1e6;
    queries[op].checks.native = { hits: n.counters.hits, sum: n.counters.sum };
  }
  const nc = native.get(`closest/${name}`);
  queries.closest.values.native = nc.perSecond / 1e6;
  queries.closest.checks.native = { sum: nc.counters.sum };

  for (const c of contenders) {
    progress(`${c.name}: ${name}`);
    // Two builds at least: the first also warms the JIT up and grows memory.
    const built = measure({ prepare: () => (c.prepare ? c.prepare(soup) : soup), run: c.build, cleanup: c.dispose, minRuns: 2 }, minMs);
    build.values[c.name] = built.ms;
    const tree = c.build(c.prepare ? c.prepare(soup) : soup);
    memory.values[c.name] = c.bytes(tree) / triangles;
    for (const [op, rays] of Object.entries(sets)) {
      c.rays(tree, rays.subarray(0, warmUp(rays.length / 6) * 6));
      const m = measure({ run: () => c.rays(tree, rays) }, minMs);
      queries[op].values[c.name] = rays.length / 6 / m.ms / 1e3;
      queries[op].checks[c.name] = m.result;
    }
    c.closest(tree, points.subarray(0, warmUp(points.length / 3) * 3));
    const m = measure({ run: () => c.closest(tree, points) }, minMs);
    queries.closest.values[c.name] = points.length / 3 / m.ms / 1e3;
    queries.closest.checks[c.name] = m.result;
    c.dispose(tree);
  }
  if (mesh.indices) {
    const crease = row('crease', 'ms');
    crease.values.native = native.get(`crease/${name}`).ms;
    crease.checks.native = { vertices: native.get(`crease/${name}`).counters.vertices };
    for (const c of contenders) {
      const m = measure({ run: () => c.crease(mesh), minRuns: 2 }, minMs);
      crease.values[c.name] = m.ms;
      if (c !== peer) crease.checks[c.name] = { vertices: m.result };
    }
  }
  return rows;
}

// Our three forms run the same arithmetic: their checksums must be equal. The peer casts
// and measures its own way; its hit count and distance sum only have to be close.
function agreement(rows) {
  const problems = [];
  for (const r of rows) {
    const { native, wasm: w, 'js port': js, [peer.name]: p } = r.checks;
    if (!w) continue;
    for (const [who, other] of [['native', native], ['js port', js]]) {
      if (other && JSON.stringify(other) !== JSON.stringify(w)) {
        problems.push(`${r.mesh}/${r.triangles} ${r.op}: wasm ${JSON.stringify(w)} vs ${who} ${JSON.stringify(other)}`);
      }
    }
    const hitsOff = p && w.hits !== undefined && Math.abs(p.hits - w.hits) > 0.001 * w.hits + 2;
    const sumOff = p && Math.abs(p.sum - w.sum) > 1e-4 * Math.abs(w.sum) + 1e-6;
    if (hitsOff || sumOff) {
      problems.push(`${r.mesh}/${r.triangles} ${r.op}: wasm ${JSON.stringify(w)} vs ${peer.name} ${JSON.stringify(p)}`);
    }
  }
  return problems;
}

async function main() {
  const dir = resolve(args.data);
  const started = new Date();
  progress(`generating meshes into ${dir}…`);
  const manifest = writeData(dir);
  const native = runNative(resolve(args.native), dir);
  await wasm.setup(args.wasm && resolve(args.wasm));
  const rows = [];
  for (const files of manifest) rows.push(...timeMesh(files[0], files, dir, native));
  const problems = agreement(rows);
  printTable(rows, ['native', 'wasm', 'js port', peer.name]);
  if (problems.length) console.log(`\nAnswers that differ:\n${problems.join('\n')}`);
  else console.log('\nAll answers agree (native = wasm = js port exactly; three-mesh-bvh within tolerance).');
  const cpu = os.cpus()[0]?.model ?? 'unknown';
  const result = {
    date: started.toISOString(),
    machine: { cpu, cores: os.cpus().length, memoryGB: Math.round(os.totalmem() / 2 ** 30), node: process.version, os: `${os.type()} ${os.release()}` },
    minMs, rows, problems,
  };
  mkdirSync(dirname(resolve(args.out)), { recursive: true });
  writeFileSync(resolve(args.out), `${JSON.stringify(result, null, 1)}\n`);
  console.log(`results: ${args.out} (${((Date.now() - started) / 1000).toFixed(0)} s)`);
  if (problems.length) process.exitCode = 1;
}

await main();
