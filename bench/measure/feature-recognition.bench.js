// Times one-click feature recognition on a drilled plate of about 300 000 triangles in Node:
// the adjacency build (kernel, once per geometry), one whole click with the adjacency cached,
// and the part of it spent outside the kernel's region growth (world triangles and the fits
// in JavaScript). Writes bench/results/feature-recognition.json.
//   node bench/measure/feature-recognition.bench.js
import { writeFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { ExtrudeGeometry, Mesh, Path, Shape, Vector3 } from 'three';
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { adjacencyOf, recognizeFeature } from '../../viewer/core/feature-recognition.js';
import { growFeatureRegions } from '../../viewer/kernel/feature-regions.js';

await loadKernelInNode();
const shape = new Shape().moveTo(-50, -50).lineTo(50, -50).lineTo(50, 50).lineTo(-50, 50).lineTo(-50, -50);
shape.holes.push(new Path().absarc(0, 0, 8, 0, Math.PI * 2, true));
const geometry = new ExtrudeGeometry(shape, { depth: 6, steps: 300, bevelEnabled: false, curveSegments: 240 });
const mesh = new Mesh(geometry);
mesh.updateMatrixWorld(true);
const triangles = geometry.getAttribute('position').count / 3;
const position = geometry.getAttribute('position');
let seed = 0;
for (let t = 0; t < triangles; t += 1) {
  const p = new Vector3().fromBufferAttribute(position, 3 * t);
  const q = new Vector3().fromBufferAttribute(position, 3 * t + 1);
  if (Math.abs(Math.hypot(p.x, p.y) - 8) < 0.01 && Math.abs(Math.hypot(q.x, q.y) - 8) < 0.01 && Math.abs(p.z - q.z) > 0) {
    seed = t;
    break;
  }
}

const best = (runs, fn) => {
  let fastest = Infinity;
  let result;
  for (let i = 0; i < runs; i += 1) {
    const t0 = performance.now();
    result = fn();
    fastest = Math.min(fastest, performance.now() - t0);
  }
  return { ms: fastest, result };
};

const adjacency = best(3, () => adjacencyOf(geometry, new WeakMap()));
const cache = new WeakMap();
adjacencyOf(geometry, cache);
const click = best(5, () => recognizeFeature(mesh, seed, new Vector3(8, 0, 3), null, 150, cache));
const normals = new Float32Array(triangles * 3);
const [a, b, c] = [new Vector3(), new Vector3(), new Vector3()];
for (let t = 0; t < triangles; t += 1) {
  a.fromBufferAttribute(position, 3 * t);
  b.fromBufferAttribute(position, 3 * t + 1).sub(a);
  c.fromBufferAttribute(position, 3 * t + 2).sub(a);
  normals.set(b.cross(c).normalize().toArray(), 3 * t);
}
const FLAT_COS = Math.cos((2.5 * Math.PI) / 180);
const SMOOTH_COS = Math.cos((46 * Math.PI) / 180);
const regions = best(5, () => growFeatureRegions(adjacency.result, normals, seed, FLAT_COS, SMOOTH_COS, 14000));
const results = {
  triangles,
  featureType: click.result.featureType,
  diameter: click.result.diameter,
  adjacencyBuildMs: Number(adjacency.ms.toFixed(1)),
  clickMs: Number(click.ms.toFixed(1)),
  kernelRegionGrowthMs: Number(regions.ms.toFixed(1)),
  smoothRegionTriangles: regions.result.smooth.length,
};
console.log(results);
writeFileSync(new URL('../results/feature-recognition.json', import.meta.url), `${JSON.stringify(results, null, 2)}\n`);
