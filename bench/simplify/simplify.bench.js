// Times the heavy-geometry worker's "simplify" on a worker thread, 10^6 → 10^5 triangles, side by
// side with meshoptimizer on the same input, in interleaved rounds. Two inputs: an STL-style soup
// with per-face normals (ours: weld, plain simplifier, compaction, crease normals; meshoptimizer:
// its own index from the soup, exact-position remap and compaction, then the same simplifier;
// for reference also its simplifier alone on our weld's index) and an indexed mesh with normals
// and UVs (attribute-weighted simplifier, compaction; the peer makes the same call). For the
// soup, the weld alone is timed too, beside meshoptimizer's remap and compaction of the same
// corners. Writes bench/results/simplify.json.
//   node bench/simplify/simplify.bench.js [--rounds 3] [--triangles 1e6]
import { writeFileSync } from 'node:fs';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { performance } from 'node:perf_hooks';
import { MeshoptSimplifier } from 'meshoptimizer/simplifier';
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { answerJob } from '../../viewer/base/worker-job-answers.js';
import { HEAVY_GEOMETRY_OPERATIONS } from '../../viewer/analysis/heavy-geometry-ops.js';
import { weldSoup } from '../../viewer/analysis/soup-weld.js';
import { subdividedSphere } from '../meshes.js';

const KEEP = 0.1;
const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};

// A bumpy sphere of about `triangles` triangles, radius 10, with normals and UVs per vertex.
function bumpySphere(triangles) {
  const { positions, indices } = subdividedSphere(triangles);
  const normals = new Float32Array(positions.length);
  const uvs = new Float32Array((positions.length / 3) * 2);
  for (let i = 0, v = 0; i < positions.length; i += 3, v += 1) {
    const [x, y, z] = [positions[i], positions[i + 1], positions[i + 2]];
    normals.set([x, y, z], i);
    uvs[2 * v] = 0.5 + Math.atan2(z, x) / (2 * Math.PI);
    uvs[2 * v + 1] = 0.5 + Math.asin(Math.max(-1, Math.min(1, y))) / Math.PI;
    const k = 10 * (1 + 0.03 * Math.sin(9 * x) * Math.sin(7 * y));
    positions.set([x * k, y * k, z * k], i);
  }
  return { positions, indices, normals, uvs };
}

// The soup an STL reader gives: three corners per triangle, one flat normal per face.
function stlSoup({ positions, indices }) {
  const soup = new Float32Array(indices.length * 3);
  const normals = new Float32Array(indices.length * 3);
  for (let t = 0; t < indices.length; t += 3) {
    const [a, b, c] = [indices[t], indices[t + 1], indices[t + 2]].map((v) => positions.subarray(3 * v, 3 * v + 3));
    const e = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
    const f = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
    const n = [e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]];
    const length = Math.hypot(...n) || 1;
    for (let k = 0; k < 3; k += 1) {
      soup.set([a, b, c][k], 3 * (t + k));
      normals.set(n.map((x) => x / length), 3 * (t + k));
    }
  }
  return { positions: soup, normals };
}

// meshoptimizer's own way from a soup to an indexed mesh: each corner's first corner at the same
// position (exact), the used vertices renumbered in order of first use, their positions gathered.
function peerIndex(soup) {
  const indices = MeshoptSimplifier.generatePositionRemap(soup, 3);
  const [remap, unique] = MeshoptSimplifier.compactMesh(indices);
  const positions = new Float32Array(3 * unique);
  for (let v = 0; v < remap.length; v += 1) {
    const to = remap[v];
    if (to === 0xffffffff) continue;
    positions[3 * to] = soup[3 * v];
    positions[3 * to + 1] = soup[3 * v + 1];
    positions[3 * to + 2] = soup[3 * v + 2];
  }
  return { indices, positions };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// Median of the rounds' own ratios: each pairs runs made moments apart, so load shared by both cancels.
const roundRatio = (ours, other) => median(ours.map((ms, round) => ms / other[round]));

async function runInWorker({ rounds, triangles }) {
  await Promise.all([loadKernelInNode(), MeshoptSimplifier.ready]);
  const sphere = bumpySphere(triangles);
  const soup = stlSoup(sphere);
  const size = Math.hypot(20, 20, 20);
  const welded = weldSoup(soup, soup.positions.length / 3, Math.max(size * 1e-5, 1e-6));
  const target = (indices) => Math.max(3, Math.floor((indices.length * KEEP) / 3) * 3);
  const attributes = new Float32Array((sphere.positions.length / 3) * 5);
  for (let v = 0; v < sphere.positions.length / 3; v += 1) {
    attributes.set(sphere.normals.subarray(3 * v, 3 * v + 3), 5 * v);
    attributes.set(sphere.uvs.subarray(2 * v, 2 * v + 2), 5 * v + 3);
  }
  const cases = [
    {
      name: 'STL soup, per-face normals',
      input: sphere.indices.length / 3,
      record: () => ({ meshIndex: 0, positions: soup.positions.slice(), normals: soup.normals.slice(), uvs: null, colors: null, indices: null }),
      peer: () => {
        const indexed = peerIndex(soup.positions);
        return MeshoptSimplifier.simplify(indexed.indices, indexed.positions, 3, target(indexed.indices), 1, [])[0];
      },
      peerCall: 'generatePositionRemap and compactMesh on the soup, positions gathered, then simplify',
      reference: () => MeshoptSimplifier.simplify(welded.indices, welded.positions, 3, target(welded.indices), 1, [])[0],
      referenceCall: 'simplify alone on the index and positions our weld made',
      parts: {
        weldMs: () => weldSoup(soup, soup.positions.length / 3, Math.max(size * 1e-5, 1e-6)),
        peerIndexMs: () => peerIndex(soup.positions),
      },
    },
    {
      name: 'indexed, normals and UVs',
      input: sphere.indices.length / 3,
      record: () => ({
        meshIndex: 0, positions: sphere.positions.slice(), normals: sphere.normals.slice(), uvs: sphere.uvs.slice(),
        colors: null, indices: sphere.indices.slice(),
      }),
      peer: () => MeshoptSimplifier.simplifyWithAttributes(sphere.indices, sphere.positions, 3, attributes, 5,
        [0.25, 0.25, 0.25, 0.5, 0.5], null, target(sphere.indices), 1, [])[0],
      peerCall: 'simplifyWithAttributes, same weights, on the same index and arrays',
    },
  ];
  const ours = async (record) => {
    let reply = null;
    const t0 = performance.now();
    await answerJob(HEAVY_GEOMETRY_OPERATIONS, { id: 1, op: 'simplify', meshes: [record], keepRatio: KEEP },
      (message) => { if (message.type !== 'progress') reply = message; });
    const ms = performance.now() - t0;
    if (reply?.type !== 'done') throw new Error(reply?.error ?? 'no reply');
    return { ms, triangles: reply.result.meshes[0].indices.length / 3 };
  };
  const results = [];
  const timed = (fn, times) => {
    const t0 = performance.now();
    const out = fn();
    times.push(performance.now() - t0);
    return out.length / 3;
  };
  for (const c of cases) {
    const oursMs = [], peerMs = [], referenceMs = [];
    let oursTriangles = 0, peerTriangles = 0, referenceTriangles = 0;
    for (let round = 0; round < rounds; round += 1) {
      // Each round runs every contender, the order rotating, so load and warm-up fall on all alike.
      const steps = [
        async () => {
          const r = await ours(c.record());
          oursMs.push(r.ms);
          oursTriangles = r.triangles;
        },
        async () => { peerTriangles = timed(c.peer, peerMs); },
        ...(c.reference ? [async () => { referenceTriangles = timed(c.reference, referenceMs); }] : []),
      ];
      for (let i = 0; i < steps.length; i += 1) await steps[(i + round) % steps.length]();
    }
    const parts = {};
    for (const [name, fn] of Object.entries(c.parts ?? {})) {
      const times = [];
      for (let round = 0; round < rounds; round += 1) {
        const t0 = performance.now();
        fn();
        times.push(performance.now() - t0);
      }
      parts[name] = median(times);
    }
    const reference = c.reference ? {
      referenceCall: c.referenceCall, referenceTriangles, referenceMs,
      referenceMedianMs: median(referenceMs), referenceRatio: median(oursMs) / median(referenceMs),
      referenceRoundRatio: roundRatio(oursMs, referenceMs),
    } : {};
    results.push({
      mesh: c.name, parts, inputTriangles: c.input, keepRatio: KEEP, peerCall: c.peerCall,
      oursTriangles, peerTriangles, oursMs, peerMs,
      oursMedianMs: median(oursMs), peerMedianMs: median(peerMs), ratio: median(oursMs) / median(peerMs),
      roundRatio: roundRatio(oursMs, peerMs),
      ...reference,
    });
  }
  return results;
}

if (isMainThread) {
  const rounds = Math.max(3, argument('--rounds', 3));
  const triangles = argument('--triangles', 1e6);
  const worker = new Worker(new URL(import.meta.url), { workerData: { rounds, triangles } });
  const results = await new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  console.table(results.map((r) => ({
    mesh: r.mesh, triangles: `${r.inputTriangles} → ${r.oursTriangles} (peer ${r.peerTriangles})`,
    'ours ms': r.oursMedianMs.toFixed(0), 'meshoptimizer ms': r.peerMedianMs.toFixed(0),
    'ours / peer': `${r.ratio.toFixed(2)}× (rounds ${r.roundRatio.toFixed(2)}×)`,
    'simplifier alone ms': r.referenceMedianMs?.toFixed(0) ?? '',
    'ours / simplifier alone': r.referenceRatio ? `${r.referenceRatio.toFixed(2)}× (rounds ${r.referenceRoundRatio.toFixed(2)}×)` : '',
  })));
  for (const r of results) {
    for (const [name, ms] of Object.entries(r.parts)) console.log(`${r.mesh}: ${name} ${ms.toFixed(0)} ms (median)`);
  }
  const report = { date: new Date().toISOString(), rounds, results };
  if (triangles === 1e6) writeFileSync(new URL('../results/simplify.json', import.meta.url), `${JSON.stringify(report, null, 1)}\n`);
  await worker.terminate();
} else {
  parentPort.postMessage(await runInWorker(workerData));
}
