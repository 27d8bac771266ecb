// Times the heavy-geometry analyses of the kernel as WebAssembly in Node, as the worker runs
// them: the wall-thickness map of a hollow sphere of about 10^6 vertices (in one thread, and
// spread over K worker_threads workers as the interface spreads it, K = min(threads - 1, 8),
// over helper workers a spread deviation started first; the two interleaved), defect edges of about 10^6 triangles, and
// the deviation of a 10^6-vertex sphere from a rippled copy of about 10^6 triangles. Writes
// bench/results/analysis.json.
//   node bench/analysis/analysis.bench.js [--scale 0.1] [--rounds 3]
import { writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { performance } from 'node:perf_hooks';
import { createHeavyGeometryClient } from '../../viewer/analysis/heavy-geometry-client.js';
import { createNodeHeavyWorker } from './node-heavy-worker.js';
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { findMeshDefects, mapDeviation, mapWallThickness } from '../../viewer/kernel/mesh-analysis.js';
import { analysisSphere, meshSoup } from '../meshes.js';

const scaleArg = process.argv.indexOf('--scale');
const SCALE = scaleArg > 0 ? Number(process.argv[scaleArg + 1]) : 1;
const roundsArg = process.argv.indexOf('--rounds');
const ROUNDS = roundsArg > 0 ? Number(process.argv[roundsArg + 1]) : 3;
const sphere = (vertices, r, inward = false, ripple = 0) => analysisSphere(vertices, r, { inward, ripple });
const soup = meshSoup;

function best(runs, fn) {
  let fastest = Infinity, result;
  for (let i = 0; i < runs; i += 1) {
    const t0 = performance.now();
    result = fn();
    fastest = Math.min(fastest, performance.now() - t0);
  }
  return { ms: fastest, result };
}

await loadKernelInNode();
const outer = sphere(5e5 * SCALE, 50), inner = sphere(5e5 * SCALE, 48, true);
const vertices = (outer.positions.length + inner.positions.length) / 3;
const SHARES = Math.max(1, Math.min(8, availableParallelism() - 1));
const spread = createHeavyGeometryClient({ createWorker: createNodeHeavyWorker, shares: SHARES });
const thicknessRecords = [outer, inner].map((r, meshIndex) => ({ ...r, meshIndex }));
const spreadThickness = async () => {
  const t0 = performance.now();
  const r = await spread.runThickness({ records: thicknessRecords, transfer: [] }, 100);
  return { ms: performance.now() - t0, result: r };
};
// A thickness map spreads only over helpers an earlier spread left started.
await spread.runDeviation({ records: [{ ...outer, meshIndex: 0 }], transfer: [] }, meshSoup(inner), 1);
let thickness = { ms: Infinity }, thicknessSpread = { ms: Infinity };
for (let round = 0; round < ROUNDS; round += 1) {
  const one = best(1, () => mapWallThickness([outer, inner], 100));
  if (one.ms < thickness.ms) thickness = one;
  const many = await spreadThickness();
  if (many.ms < thicknessSpread.ms) thicknessSpread = many;
}
spread.cancelWorkerJobs();
const sameColours = thickness.result.colorsPerRecord.every((c, i) =>
  Buffer.compare(Buffer.from(c.buffer, c.byteOffset, c.byteLength),
    Buffer.from(thicknessSpread.result.colorsPerMesh[i].colors.buffer)) === 0);
if (!sameColours || thickness.result.minThickness !== thicknessSpread.result.minThickness) {
  throw new Error('the spread thickness map differs from the one-thread map');
}

const shell = sphere(5e5 * SCALE, 1);
const shellTriangles = shell.indices.length / 3;
const defects = best(3, () => findMeshDefects([shell], 2, { maxTriangles: Infinity }));

const a = sphere(1e6 * SCALE, 10);
const b = soup(sphere(5e5 * SCALE, 10, false, 0.01));
const deviation = best(2, () => mapDeviation([a], b, 1));

const results = {
  date: new Date().toISOString(),
  thickness: { vertices, ms: thickness.ms, minThickness: thickness.result.minThickness },
  thicknessSpread: { vertices, shares: SHARES, ms: thicknessSpread.ms, sameAsOneThread: true },
  defects: { triangles: shellTriangles, ms: defects.ms, openEdges: defects.result.openEdges, nonManifoldEdges: defects.result.nonManifoldEdges },
  deviation: {
    targetVertices: a.positions.length / 3, referenceTriangles: b.length / 9, ms: deviation.ms,
    maxMm: deviation.result.maxMm, meanMm: deviation.result.meanMm, rmsMm: deviation.result.rmsMm,
  },
};
console.table({
  thickness: { size: `${vertices} vertices`, ms: thickness.ms.toFixed(0) },
  [`thickness (${SHARES} workers)`]: { size: `${vertices} vertices`, ms: thicknessSpread.ms.toFixed(0) },
  defects: { size: `${shellTriangles} triangles`, ms: defects.ms.toFixed(0) },
  deviation: { size: `${results.deviation.targetVertices} → ${results.deviation.referenceTriangles}`, ms: deviation.ms.toFixed(0) },
});
if (SCALE === 1) writeFileSync(new URL('../results/analysis.json', import.meta.url), `${JSON.stringify(results, null, 1)}\n`);
// The idle workers of the spread client would keep the process alive.
process.exit(0);
