// The kernel's mesh analyses through WebAssembly, on the case table the native tests use:
// defect edges and regions, wall thickness, deviation with sign and tolerance band.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { findMeshDefects, mapDeviation, mapWallThickness } from '../kernel/mesh-analysis.js';

before(() => loadKernelInNode());

const CASES = JSON.parse(readFileSync(new URL('../../kernel/tests/data/analysis_cases.json', import.meta.url)),
  (key, value) => (value === 'NaN' ? NaN : value === 'Infinity' ? Infinity : value === '-Infinity' ? -Infinity : value));

const record = (m) => ({
  positions: Float32Array.from(m.positions),
  normals: m.normals ? Float32Array.from(m.normals) : null,
  indices: m.indices ? Uint32Array.from(m.indices) : null,
  matrixWorld: m.matrix,
});

const near = (got, want, tol, what) => assert.ok(Math.abs(got - want) <= tol, `${what}: ${got} vs ${want}`);

test('defect edges and regions match the independent count of every case', () => {
  for (const c of CASES.defects) {
    const steps = [];
    const d = findMeshDefects(c.meshes.map(record), c.diagonal, {
      maxTriangles: c.maxTriangles ?? 450000, onStep: (done, of) => steps.push([done, of]),
    });
    const e = c.expect;
    for (const key of ['openEdges', 'nonManifoldEdges', 'truncated', 'examinedTriangles', 'nonFiniteTriangles']) {
      assert.equal(d[key], e[key], `${c.name}: ${key}`);
    }
    assert.equal(d.openPositions.length, 6 * d.openEdges, c.name);
    assert.equal(d.nmPositions.length, 6 * d.nonManifoldEdges, c.name);
    // Progress ends at the triangles examined, over min(total, limit).
    assert.deepEqual(steps.at(-1), [e.examinedTriangles, Math.max(1, Math.min(d.totalTriangles, c.maxTriangles ?? 450000))], c.name);
    if (!e.regions) continue;
    assert.equal(d.regions.length, e.regions.length, c.name);
    e.regions.forEach((want, i) => {
      assert.equal(d.regions[i].kind, want.kind, c.name);
      assert.equal(d.regions[i].edges, want.edges, c.name);
      if (want.length !== undefined) near(d.regions[i].length, want.length, 1e-6, `${c.name} length`);
      if (want.closedLoop !== undefined) assert.equal(d.regions[i].closedLoop, want.closedLoop, c.name);
    });
  }
});

test('wall thickness gives the wall colour inside the faces and slate where rays escape', () => {
  for (const c of CASES.thickness) {
    const records = c.meshes.map(record);
    const t = mapWallThickness(records, c.diagonal);
    const e = c.expect;
    near(t.minThickness, e.minThickness, e.tolerance ?? 1e-6, `${c.name} min`);
    near(t.maxRefThickness, e.maxRefThickness, 1e-9, `${c.name} reference`);
    assert.equal(t.colorsPerRecord.length, records.length);
    records.forEach((r, i) => assert.equal(t.colorsPerRecord[i].length, r.positions.length));
    for (const [rec, v] of e.wallVertices ?? []) {
      for (let k = 0; k < 3; k += 1) near(t.colorsPerRecord[rec][3 * v + k], e.wallColor[k], 1e-4, `${c.name} vertex ${v}`);
    }
    if (e.allSlate) t.colorsPerRecord[0].forEach((x, i) => near(x, e.slate[i % 3], 1e-6, `${c.name} slate`));
  }
});

test('deviation gives the distances, signs and tolerance shares of every case', () => {
  for (const c of CASES.deviation) {
    const r = mapDeviation(c.target.map(record), Float32Array.from(c.reference), c.unitToMm, { toleranceMm: c.toleranceMm ?? 0 });
    const e = c.expect;
    for (const key of ['minMm', 'meanMm', 'rmsMm', 'maxMm', 'scaleMaxMm', 'minSignedMm', 'maxSignedMm', 'withinTolerance']) {
      if (e[key] !== undefined) near(r[key], e[key], e.tolerance, `${c.name}: ${key}`);
    }
    if (e.isSigned !== undefined) assert.equal(r.isSigned, e.isSigned, c.name);
    if (e.nonFiniteVertices !== undefined) assert.equal(r.nonFiniteVertices, e.nonFiniteVertices, c.name);
    if (e.vertices !== undefined) assert.equal(r.vertices, e.vertices, c.name);
    assert.equal(r.histogram.reduce((s, n) => s + n, 0), r.vertices, c.name);
    for (const colors of r.colorsPerRecord) assert.ok(colors.every(Number.isFinite), c.name);
  }
});
