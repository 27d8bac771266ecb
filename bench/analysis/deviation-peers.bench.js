// Deviation of A (a sphere of about 10^6 vertices) from B (a rippled copy of about 10^6
// triangles) by the kernel as WebAssembly in Node, in one thread as one worker runs it and
// spread over K worker_threads workers as the interface spreads it (K = min(threads - 1, 8);
// workers started and warm, as after the first comparison of a session), side by side with two peers on the same two meshes written as binary PLY: meshlabserver's Hausdorff
// distance filter (Debian meshlab, under xvfb-run: it needs an OpenGL context even here) and
// CloudCompare's -C2M_DIST (Debian cloudcompare, Qt's offscreen platform), the latter both with
// its own thread count and with -MAX_TCOUNT 1. Rounds are interleaved, the fastest of each
// counts; min / mean / RMS / max of every peer are held against ours relative to A's diagonal.
// Installs the two packages when they are missing (as root). Writes
// bench/results/deviation-peers.json.
//   node bench/analysis/deviation-peers.bench.js [--rounds 2] [--scale 0.1]
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { availableParallelism, cpus, loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { mapDeviation } from '../../viewer/kernel/mesh-analysis.js';
import { createHeavyGeometryClient } from '../../viewer/analysis/heavy-geometry-client.js';
import { createNodeHeavyWorker } from './node-heavy-worker.js';
import { analysisSphere, meshSoup } from '../meshes.js';
import { ensureDebianTools } from '../debian-tools.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const DATA = resolve(ROOT, 'build-bench', 'deviation');
const argValue = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const ROUNDS = Number(argValue('--rounds', 2));
const SCALE = Number(argValue('--scale', 1));

// Binary PLY of the vertices, with the faces when `faces` (a point cloud otherwise).
function writePly(path, { positions, indices }, faces) {
  const count = positions.length / 3;
  const header = ['ply', 'format binary_little_endian 1.0', `element vertex ${count}`,
    'property float x', 'property float y', 'property float z'];
  if (faces) header.push(`element face ${indices.length / 3}`, 'property list uchar int vertex_indices');
  header.push('end_header', '');
  const parts = [Buffer.from(header.join('\n')), Buffer.from(positions.buffer, positions.byteOffset, positions.byteLength)];
  if (faces) {
    const list = Buffer.alloc((indices.length / 3) * 13);
    for (let t = 0; t < indices.length / 3; t += 1) {
      list[13 * t] = 3;
      for (let k = 0; k < 3; k += 1) list.writeInt32LE(indices[3 * t + k], 13 * t + 1 + 4 * k);
    }
    parts.push(list);
  }
  writeFileSync(path, Buffer.concat(parts));
}

const HAUSDORFF = (samples) => `<!DOCTYPE FilterScript>
<FilterScript>
 <filter name="Hausdorff Distance">
  <Param type="RichMesh" value="0" name="SampledMesh"/>
  <Param type="RichMesh" value="1" name="TargetMesh"/>
  <Param type="RichBool" value="false" name="SaveSample"/>
  <Param type="RichBool" value="true" name="SampleVert"/>
  <Param type="RichBool" value="false" name="SampleEdge"/>
  <Param type="RichBool" value="false" name="SampleFauxEdge"/>
  <Param type="RichBool" value="false" name="SampleFace"/>
  <Param type="RichInt" value="${samples}" name="SampleNum"/>
  <Param type="RichAbsPerc" value="100" min="0" max="100" name="MaxDist"/>
 </filter>
</FilterScript>
`;

function run(command, args, env = {}) {
  const t0 = performance.now();
  const r = spawnSync(command, args, { cwd: DATA, encoding: 'utf8', env: { ...process.env, ...env }, maxBuffer: 1 << 26 });
  const ms = performance.now() - t0;
  if (r.status !== 0) throw new Error(`${command} failed (${r.status}): ${(r.stderr || r.stdout).slice(-400)}`);
  return { ms, log: `${r.stdout}\n${r.stderr}` };
}

// meshlabserver reports no timing: the filter's time is the run with it less a run that only
// loads the same two meshes.
function meshlab(samples) {
  writeFileSync(join(DATA, 'hausdorff.mlx'), HAUSDORFF(samples));
  const xvfb = ['-a', '-s', '-screen 0 640x480x24', 'meshlabserver', '-i', 'a.ply', 'b.ply'];
  const load = run('xvfb-run', xvfb);
  const full = run('xvfb-run', [...xvfb, '-s', 'hausdorff.mlx']);
  const m = /min : ([\d.e+-]+)\s+max ([\d.e+-]+)\s+mean : ([\d.e+-]+)\s+RMS : ([\d.e+-]+)/.exec(full.log);
  if (!m) throw new Error(`no Hausdorff line in meshlabserver's log: ${full.log.slice(-400)}`);
  const [minMm, maxMm, meanMm, rmsMm] = m.slice(1).map(Number);
  return { ms: full.ms - load.ms, wallMs: full.ms, loadMs: load.ms, minMm, meanMm, rmsMm, maxMm };
}

// CloudCompare logs its own times (the approximate pass and the exact distances); its signed
// distances come back in the exported cloud and are taken as absolute values here.
function cloudCompare(threads) {
  const args = ['-SILENT', '-NO_TIMESTAMP', '-AUTO_SAVE', 'OFF', '-C_EXPORT_FMT', 'ASC', '-PREC', '9',
    '-O', 'a-cloud.ply', '-O', 'b.ply', '-C2M_DIST', ...(threads ? ['-MAX_TCOUNT', String(threads)] : []), '-SAVE_CLOUDS', 'FILE', 'cc-out.asc'];
  const r = run('CloudCompare', args, { QT_QPA_PLATFORM: 'offscreen' });
  const seconds = [...r.log.matchAll(/\[(computeApproxDistances|ComputeDistances)\] Time: ([\d.]+) s/g)].map((x) => Number(x[2]));
  if (seconds.length < 2) throw new Error(`no timing in CloudCompare's log: ${r.log.slice(-400)}`);
  let min = Infinity, max = 0, sum = 0, sumSq = 0, n = 0;
  for (const line of readFileSync(join(DATA, 'cc-out.asc'), 'utf8').split('\n')) {
    const d = Math.abs(Number(line.trim().split(/\s+/)[3]));
    if (!line || !Number.isFinite(d)) continue;
    min = Math.min(min, d);
    max = Math.max(max, d);
    sum += d;
    sumSq += d * d;
    n += 1;
  }
  return { ms: 1000 * (seconds[0] + seconds[1]), wallMs: r.ms, minMm: min, meanMm: sum / n, rmsMm: Math.sqrt(sumSq / n), maxMm: max, points: n };
}

ensureDebianTools([['meshlabserver', 'meshlab'], ['CloudCompare', 'cloudcompare'], ['xvfb-run', 'xvfb']]);
mkdirSync(DATA, { recursive: true });
await loadKernelInNode();
const a = analysisSphere(1e6 * SCALE, 10);
const bMesh = analysisSphere(5e5 * SCALE, 10, { ripple: 0.01 });
const b = meshSoup(bMesh);
writePly(join(DATA, 'a.ply'), a, true);
writePly(join(DATA, 'a-cloud.ply'), a, false);
writePly(join(DATA, 'b.ply'), bMesh, true);
const vertices = a.positions.length / 3;
const diagonal = 2 * Math.sqrt(3) * 10;

const SHARES = Math.max(1, Math.min(8, availableParallelism() - 1));
const spread = createHeavyGeometryClient({ createWorker: createNodeHeavyWorker, shares: SHARES });
const record = { positions: a.positions, indices: a.indices, normals: null, matrixWorld: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], meshIndex: 0 };
const spreadRun = async () => {
  const t0 = performance.now();
  const r = await spread.runDeviation({ records: [record], transfer: [] }, b.slice(), 1);
  return { ms: performance.now() - t0, minMm: r.minMm, meanMm: r.meanMm, rmsMm: r.rmsMm, maxMm: r.maxMm };
};
const coldSpreadMs = (await spreadRun()).ms;

const contenders = {
  ours: () => {
    const t0 = performance.now();
    const r = mapDeviation([a], b, 1);
    return { ms: performance.now() - t0, minMm: r.minMm, meanMm: r.meanMm, rmsMm: r.rmsMm, maxMm: r.maxMm };
  },
  [`ours (${SHARES} workers)`]: spreadRun,
  'CloudCompare (own threads)': () => cloudCompare(0),
  'CloudCompare (1 thread)': () => cloudCompare(1),
  meshlabserver: () => meshlab(vertices),
};
const best = {};
for (let round = 0; round < ROUNDS; round += 1) {
  for (const [name, fn] of Object.entries(contenders)) {
    const r = await fn();
    if (!best[name] || r.ms < best[name].ms) best[name] = r;
  }
}
spread.cancelWorkerJobs();
const ours = best.ours;
const spreadBest = best[`ours (${SHARES} workers)`];
const rows = {};
for (const [name, r] of Object.entries(best)) {
  const off = Math.max(...['minMm', 'meanMm', 'rmsMm', 'maxMm'].map((k) => Math.abs(r[k] - ours[k]))) / diagonal;
  rows[name] = {
    ms: r.ms.toFixed(0), 'peer / ours': name === 'ours' ? '' : `${(r.ms / ours.ms).toFixed(2)}×`,
    [`peer / ours (${SHARES} workers)`]: name.startsWith('ours') ? '' : `${(r.ms / spreadBest.ms).toFixed(2)}×`,
    max: r.maxMm.toFixed(6), mean: r.meanMm.toFixed(6), rms: r.rmsMm.toFixed(6), 'Δ/diag': off.toExponential(1),
  };
}
console.table(rows);
console.log(`first spread run (workers starting, kernels loading): ${coldSpreadMs.toFixed(0)} ms`);
const out = {
  date: new Date().toISOString(), cpus: cpus().length, loadAverage: loadavg()[0],
  targetVertices: vertices, referenceTriangles: b.length / 9, diagonal, rounds: ROUNDS, shares: SHARES,
  coldSpreadMs, results: best,
};
if (SCALE === 1) writeFileSync(new URL('../results/deviation-peers.json', import.meta.url), `${JSON.stringify(out, null, 1)}\n`);
// The idle workers of the spread client would keep the process alive.
process.exit(0);
