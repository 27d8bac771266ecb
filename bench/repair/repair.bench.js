// Repair of a broken binary STL of about 10^6 triangles (bench/repair/defective-stl.js), ours
// two ways — the heavy-geometry worker's "repair" operation on the WebAssembly kernel, run in
// this process on the same code path as in the worker, and the native kernel in its own
// process (kernel/bench/repair_stl, built in Release) — against Debian's admesh (all its
// checks and fixes, the default), interleaved, each from reading the file to writing the
// repaired STL. The open and non-manifold edges of the input and of every output are counted
// by our own statistics pass (the kernel's exact statistics, as the statistics panel counts
// them). Installs admesh from Debian when missing (as root).
// Usage: node bench/repair/repair.bench.js [--rounds 3] [--triangles 1e6]
// Writes bench/results/repair.json and prints the ratios.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { exactMeshStats } from '../../viewer/kernel/mesh-stats.js';
import { HEAVY_GEOMETRY_OPERATIONS } from '../../viewer/analysis/heavy-geometry-ops.js';
import { defectPlan, writeDefectiveStl } from './defective-stl.js';
import { ensureDebianTools } from '../debian-tools.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const BENCH_DIR = resolve(ROOT, process.env.KESTRUNE_BENCH_DIR || 'build-bench');
const DATA = join(BENCH_DIR, 'repair');
const NATIVE_DIR = join(BENCH_DIR, 'native');
const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

const argValue = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const ROUNDS = Math.max(3, Number(argValue('--rounds', 3)));
const TRIANGLES = Number(argValue('--triangles', 1e6));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

function buildNative() {
  if (!existsSync(join(NATIVE_DIR, 'CMakeCache.txt'))) {
    execFileSync('cmake', ['-S', join(ROOT, 'kernel'), '-B', NATIVE_DIR, '-DCMAKE_BUILD_TYPE=Release', '-DKESTRUNE_KERNEL_TESTS=OFF'],
      { stdio: 'inherit' });
  }
  execFileSync('cmake', ['--build', NATIVE_DIR, '--target', 'kestrune_repair_stl'], { stdio: 'inherit' });
  return join(NATIVE_DIR, 'bench', 'kestrune_repair_stl');
}

/** Corners of a binary STL as a flat soup (9 floats per triangle). */
function readStlSoup(path) {
  const bytes = readFileSync(path);
  const count = bytes.readUInt32LE(80);
  const soup = new Float32Array(count * 9);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let t = 0; t < count; t += 1) {
    const at = 84 + 50 * t + 12;
    for (let k = 0; k < 9; k += 1) soup[9 * t + k] = view.getFloat32(at + 4 * k, true);
  }
  return soup;
}

function writeStl(path, positions, indices) {
  const count = indices.length / 3;
  const out = Buffer.alloc(84 + 50 * count);
  out.writeUInt32LE(count, 80);
  const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
  for (let t = 0; t < count; t += 1) {
    const at = 84 + 50 * t;
    const a = 3 * indices[3 * t], b = 3 * indices[3 * t + 1], c = 3 * indices[3 * t + 2];
    const ux = positions[b] - positions[a], uy = positions[b + 1] - positions[a + 1], uz = positions[b + 2] - positions[a + 2];
    const vx = positions[c] - positions[a], vy = positions[c + 1] - positions[a + 1], vz = positions[c + 2] - positions[a + 2];
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const len = Math.hypot(nx, ny, nz) || 1;
    view.setFloat32(at, nx / len, true);
    view.setFloat32(at + 4, ny / len, true);
    view.setFloat32(at + 8, nz / len, true);
    for (let k = 0; k < 3; k += 1) {
      view.setFloat32(at + 12 + 4 * k, positions[a + k], true);
      view.setFloat32(at + 24 + 4 * k, positions[b + k], true);
      view.setFloat32(at + 36 + 4 * k, positions[c + k], true);
    }
  }
  writeFileSync(path, out);
}

const job = { progress: () => {}, transfer: () => {} };

async function ours(input, output) {
  const t0 = performance.now();
  const positions = readStlSoup(input);
  const t1 = performance.now();
  const record = { meshIndex: 0, positions, normals: null, uvs: null, colors: null, indices: null, matrixWorld: IDENTITY, groups: [] };
  const { meshes: [mesh], report } = await HEAVY_GEOMETRY_OPERATIONS.repair({ meshes: [record] }, job);
  const t2 = performance.now();
  writeStl(output, mesh.positions, mesh.indices);
  const t3 = performance.now();
  return { totalMs: t3 - t0, readMs: t1 - t0, repairMs: t2 - t1, writeMs: t3 - t2, report };
}

function native(binary, input, output) {
  const t0 = performance.now();
  const run = spawnSync(binary, [input, output], { encoding: 'utf8' });
  const totalMs = performance.now() - t0;
  if (run.status !== 0) throw new Error(`native repair failed (${run.status}): ${run.stderr}`);
  return { totalMs, ...JSON.parse(run.stdout) };
}

function admesh(input, output) {
  const t0 = performance.now();
  const run = spawnSync('admesh', [`--write-binary-stl=${output}`, input], { encoding: 'utf8', maxBuffer: 1 << 24 });
  const totalMs = performance.now() - t0;
  if (run.status !== 0) throw new Error(`admesh failed (${run.status}): ${run.stderr}`);
  return { totalMs, log: run.stdout };
}

/** Our statistics' edge counts of a binary STL (its own box diagonal as the grid's scale). */
function edgeCounts(path) {
  const positions = readStlSoup(path);
  let lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < positions.length; i += 3) {
    for (let k = 0; k < 3; k += 1) {
      lo[k] = Math.min(lo[k], positions[i + k]);
      hi[k] = Math.max(hi[k], positions[i + k]);
    }
  }
  const diagonal = Math.hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const s = exactMeshStats(diagonal, [{ positions, indices: null, matrix: IDENTITY }]);
  return {
    triangles: positions.length / 9, openEdges: s.openEdges, nonManifoldEdges: s.nonManifoldEdges,
    volume: Number(s.signedVolume.toFixed(1)),
  };
}

ensureDebianTools([['admesh', 'admesh']]);
const nativeBinary = buildNative();
await loadKernelInNode();
mkdirSync(DATA, { recursive: true });
const input = join(DATA, `defective-${TRIANGLES.toExponential().replace('+', '')}.stl`);
if (!existsSync(input)) writeDefectiveStl(input, TRIANGLES);
const plan = defectPlan(TRIANGLES);
readFileSync(input); // into the page cache, as for every later read
const outOurs = join(DATA, 'repaired-ours.stl');
const outNative = join(DATA, 'repaired-native.stl');
const outAdmesh = join(DATA, 'repaired-admesh.stl');

// The worker's WebAssembly is compiled in tiers as it runs: one untimed repair first, as a
// worker that has repaired once (the first repair of a page takes about twice as long).
await ours(input, outOurs);
const CONTENDERS = {
  ours: () => ours(input, outOurs),
  native: () => native(nativeBinary, input, outNative),
  admesh: () => admesh(input, outAdmesh),
};
const runs = { ours: [], native: [], admesh: [] };
for (let round = 0; round < ROUNDS; round += 1) {
  const names = Object.keys(CONTENDERS);
  const order = names.map((_, i) => names[(i + round) % names.length]);
  for (const who of order) {
    const r = await CONTENDERS[who]();
    runs[who].push(r);
    console.log(`round ${round + 1} ${who}: ${r.totalMs.toFixed(0)} ms`);
  }
}

const counts = {
  input: edgeCounts(input), ours: edgeCounts(outOurs), native: edgeCounts(outNative), admesh: edgeCounts(outAdmesh),
};
const oursMs = median(runs.ours.map((r) => r.totalMs));
const nativeMs = median(runs.native.map((r) => r.totalMs));
const admeshMs = median(runs.admesh.map((r) => r.totalMs));
const summary = {
  date: new Date().toISOString(),
  input: { file: relative(ROOT, input), bytes: statSync(input).size, triangles: counts.input.triangles, plan: {
    holes4: plan.holes4, holes16: plan.holes16, flippedPatches: plan.patches, duplicates: plan.duplicates,
    repeatedCorner: plan.repeatedCorner, noArea: plan.noArea,
  } },
  rounds: ROUNDS,
  medianMs: {
    ours: oursMs,
    oursRead: median(runs.ours.map((r) => r.readMs)),
    oursRepair: median(runs.ours.map((r) => r.repairMs)),
    oursWrite: median(runs.ours.map((r) => r.writeMs)),
    native: nativeMs,
    nativeRepair: median(runs.native.map((r) => r.repairMs)),
    admesh: admeshMs,
  },
  ratioAdmeshOverOurs: admeshMs / oursMs,
  ratioAdmeshOverNative: admeshMs / nativeMs,
  report: runs.ours[0].report,
  edges: counts,
  admeshLog: runs.admesh[0].log,
};
const row = (ms, c) => ({ 'median ms': ms, triangles: c.triangles, 'open edges': c.openEdges, 'non-manifold': c.nonManifoldEdges, volume: c.volume });
console.table({
  'ours (wasm, worker code)': row(oursMs.toFixed(0), counts.ours),
  'ours (native)': row(nativeMs.toFixed(0), counts.native),
  admesh: row(admeshMs.toFixed(0), counts.admesh),
  input: row('', counts.input),
});
console.log(`ours: read ${summary.medianMs.oursRead.toFixed(0)} ms, repair ${summary.medianMs.oursRepair.toFixed(0)} ms, write ${summary.medianMs.oursWrite.toFixed(0)} ms`);
console.log(`native repair ${summary.medianMs.nativeRepair.toFixed(0)} ms of ${nativeMs.toFixed(0)} ms`);
console.log(`admesh / ours: wasm ${summary.ratioAdmeshOverOurs.toFixed(2)}×, native ${summary.ratioAdmeshOverNative.toFixed(2)}× (above 1: ours is faster)`);
console.log('our report:', summary.report);
const out = fileURLToPath(new URL('../results/repair.json', import.meta.url));
writeFileSync(out, `${JSON.stringify(summary, null, 2)}\n`);
