// Feature edges for the CAD-edge overlay: the kernel as WebAssembly (through the viewer's
// wrapper, copy-in included) side by side with three.js EdgesGeometry, at the overlay's two
// thresholds, on indexed and unindexed (STL-like) meshes of about 10^5 and 10^6 triangles.
// Interleaved rounds, the fastest run of each counts; the segments must agree exactly.
// Usage: node bench/edges/feature-edges.bench.js [--sizes 1e5,1e6] [--rounds 3]
// (needs build/wasm/kernel.wasm); writes bench/results/feature-edges.json.
import { mkdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import { parseArgs } from 'node:util';
import { BufferAttribute, BufferGeometry, EdgesGeometry } from 'three';
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { extractFeatureEdges, featureEdgeInputOf } from '../../viewer/kernel/feature-edges.js';
import { randomSoup, subdividedSphere, torusKnot } from '../meshes.js';

const { values: args } = parseArgs({
  options: { sizes: { type: 'string', default: '1e5,1e6' }, rounds: { type: 'string', default: '3' } },
});
const sizes = args.sizes.split(',').map(Number);
const rounds = Number(args.rounds);
await loadKernelInNode();

function indexedGeometry({ positions, indices }) {
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(positions, 3));
  g.setIndex(new BufferAttribute(indices, 1));
  return g;
}

function soupGeometry(soup) {
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(soup, 3));
  return g;
}

const MESHES = {
  'sphere (indexed)': (n) => indexedGeometry(subdividedSphere(n)),
  'torus knot (unindexed)': (n) => soupGeometry(torusKnot(n).soup),
  'random soup, every edge open (unindexed)': (n) => soupGeometry(randomSoup(n).soup),
};

const time = (fn) => {
  const start = performance.now();
  const result = fn();
  return { ms: performance.now() - start, result };
};

function sameSegments(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (!Object.is(a[i], b[i]) && !(Number.isNaN(a[i]) && Number.isNaN(b[i]))) return false;
  return true;
}

const rows = [];
for (const [name, make] of Object.entries(MESHES)) {
  for (const size of sizes) {
    const geometry = make(size);
    const triangles = (geometry.index ? geometry.index.count : geometry.getAttribute('position').count) / 3;
    // The overlay's threshold for this size.
    const angle = triangles > 150000 ? 38 : 26;
    const best = { kernel: Infinity, library: Infinity };
    let edges = 0;
    for (let round = 0; round < rounds; round += 1) {
      const kernel = time(() => extractFeatureEdges(featureEdgeInputOf(geometry, angle)));
      const library = time(() => new EdgesGeometry(geometry, angle).getAttribute('position').array);
      if (!sameSegments(kernel.result, library.result)) throw new Error(`${name} ${triangles}: the segments differ`);
      edges = kernel.result.length / 6;
      best.kernel = Math.min(best.kernel, kernel.ms);
      best.library = Math.min(best.library, library.ms);
    }
    const row = {
      mesh: name, triangles, angle, edges,
      kernelMs: +best.kernel.toFixed(1), edgesGeometryMs: +best.library.toFixed(1),
      speedup: +(best.library / best.kernel).toFixed(2),
    };
    rows.push(row);
    console.log(JSON.stringify(row));
  }
}
console.table(rows);
mkdirSync(new URL('../results/', import.meta.url), { recursive: true });
writeFileSync(new URL('../results/feature-edges.json', import.meta.url), `${JSON.stringify({
  date: new Date().toISOString(), cpu: os.cpus()[0]?.model, node: process.version, load: os.loadavg(), rounds, rows,
}, null, 2)}\n`);
