// Model statistics: the exact pass on the interface thread at its 40000-triangle limit, and the
// stats worker's area/volume loop at 10^6 and 5·10^6 triangles, WebAssembly against plain
// JavaScript. Writes bench/results/stats.json and prints a table.
// Run: KESTRUNE_BUILD_DIR=<build> node bench/stats/stats.bench.js
import { writeFileSync } from 'node:fs';
import { BufferAttribute, BufferGeometry, Group, Mesh } from 'three';
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { sumAreaVolume } from '../../viewer/kernel/mesh-stats.js';
import { computeModelStats } from '../../viewer/analysis/model-stats.js';
import { measure } from '../measure.js';
import { latLongSphere } from '../meshes.js';
import { sumAreaVolumeJs } from './area-volume-js.js';

/** An indexed unit sphere of exactly `triangles` triangles (the grid cut to that count). */
function gridMesh(triangles) {
  const { positions, index } = latLongSphere(triangles);
  return { positions, index: index.subarray(0, Math.floor(triangles) * 3) };
}

await loadKernelInNode();
const rows = [];

{
  const { positions, index } = gridMesh(40000);
  const geometry = new BufferGeometry().setAttribute('position', new BufferAttribute(positions, 3)).setIndex(new BufferAttribute(index, 1));
  const root = new Group().add(new Mesh(geometry));
  const { ms, result } = measure({ run: () => computeModelStats(root), minRuns: 5 }, 1000);
  if (result.statsComputing) throw new Error('the exact pass did not run');
  rows.push({ name: 'exact pass (computeModelStats), 40000 triangles', triangles: 40000, wasmMs: ms });
}

const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
for (const triangles of [1e6, 5e6]) {
  const { positions, index } = gridMesh(triangles);
  const chunks = [{ positions, index, matrix: IDENTITY }];
  const wasm = measure({ run: () => sumAreaVolume(chunks), minRuns: 3 });
  const js = measure({ run: () => sumAreaVolumeJs(chunks), minRuns: 3 });
  const drift = Math.abs(wasm.result.surfaceArea - js.result.surfaceArea) / js.result.surfaceArea;
  if (drift > 1e-12) throw new Error(`area differs between the builds: ${drift}`);
  rows.push({ name: `area/volume loop, ${triangles} triangles`, triangles, wasmMs: wasm.ms, jsMs: js.ms, ratio: wasm.ms / js.ms });
}

const out = new URL('../results/stats.json', import.meta.url);
writeFileSync(out, JSON.stringify({ date: new Date().toISOString(), node: process.version, rows }, null, 2) + '\n');
for (const r of rows) {
  const js = r.jsMs === undefined ? '' : `   plain JS ${r.jsMs.toFixed(1)} ms   wasm/JS ${r.ratio.toFixed(2)}`;
  console.log(`${r.name.padEnd(52)} wasm ${r.wasmMs.toFixed(1)} ms${js}`);
}
