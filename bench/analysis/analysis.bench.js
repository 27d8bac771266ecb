// Times the heavy-geometry analyses of the kernel as WebAssembly in Node, as the worker runs
// them: the wall-thickness map of a hollow sphere of about 10^6 vertices, defect edges of
// about 10^6 triangles, and the deviation of a 10^6-vertex sphere from a rippled copy of
// about 10^6 triangles. Writes bench/results/analysis.json.
//   node bench/analysis/analysis.bench.js [--scale 0.1]
import { writeFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { findMeshDefects, mapDeviation, mapWallThickness } from '../../viewer/kernel/mesh-analysis.js';
import { analysisSphere, meshSoup } from '../meshes.js';

const scaleArg = process.argv.indexOf('--scale');
const SCALE = scaleArg > 0 ? Number(process.argv[scaleArg + 1]) : 1;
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
const thickness = best(3, () => mapWallThickness([outer, inner], 100));

const shell = sphere(5e5 * SCALE, 1);
const shellTriangles = shell.indices.length / 3;
const defects = best(3, () => findMeshDefects([shell], 2, { maxTriangles: Infinity }));

const a = sphere(1e6 * SCALE, 10);
const b = soup(sphere(5e5 * SCALE, 10, false, 0.01));
const deviation = best(2, () => mapDeviation([a], b, 1));

const results = {
  date: new Date().toISOString(),
  thickness: { vertices, ms: thickness.ms, minThickness: thickness.result.minThickness },
  defects: { triangles: shellTriangles, ms: defects.ms, openEdges: defects.result.openEdges, nonManifoldEdges: defects.result.nonManifoldEdges },
  deviation: {
    targetVertices: a.positions.length / 3, referenceTriangles: b.length / 9, ms: deviation.ms,
    maxMm: deviation.result.maxMm, meanMm: deviation.result.meanMm, rmsMm: deviation.result.rmsMm,
  },
};
console.table({
  thickness: { size: `${vertices} vertices`, ms: thickness.ms.toFixed(0) },
  defects: { size: `${shellTriangles} triangles`, ms: defects.ms.toFixed(0) },
  deviation: { size: `${results.deviation.targetVertices} → ${results.deviation.referenceTriangles}`, ms: deviation.ms.toFixed(0) },
});
if (SCALE === 1) writeFileSync(new URL('../results/analysis.json', import.meta.url), `${JSON.stringify(results, null, 1)}\n`);
