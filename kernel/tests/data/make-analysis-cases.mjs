// Writes analysis_cases.json, the case table shared by the kernel's native tests and the
// viewer's WebAssembly tests: generated meshes with the expected defect edges (counted here
// by an independent text-keyed edge count), wall thickness and deviation.
//   node kernel/tests/data/make-analysis-cases.mjs
import { writeFileSync } from 'node:fs';

const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const f32 = (v) => Math.fround(v);

// Closed box as an indexed mesh of 8 corners, outward-facing triangles.
function indexedBox(x0, y0, z0, x1, y1, z1) {
  const positions = [x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1];
  const indices = [0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3];
  return { positions, indices, matrix: IDENTITY };
}

// Box with every face cut into n x n squares, each face its own vertices and normals (flat
// shading); outward normals, or inward ones (a cavity) when `inward`. Marks which vertices
// lie inside a face (not on its border).
function subdividedBox(lo, hi, n, inward = false) {
  const positions = [], normals = [], indices = [], interior = [];
  const axes = [[0, 1, 2], [1, 2, 0], [2, 0, 1]];
  for (const [a, b, c] of axes) {
    for (const side of [0, 1]) {
      const base = positions.length / 3;
      const outward = side === 1 ? 1 : -1;
      const facing = inward ? -outward : outward;
      for (let i = 0; i <= n; i += 1) {
        for (let j = 0; j <= n; j += 1) {
          const p = [0, 0, 0], nn = [0, 0, 0];
          p[a] = side ? hi : lo;
          p[b] = lo + ((hi - lo) * i) / n;
          p[c] = lo + ((hi - lo) * j) / n;
          nn[a] = facing;
          positions.push(...p);
          normals.push(...nn);
          interior.push(i > 0 && i < n && j > 0 && j < n);
        }
      }
      for (let i = 0; i < n; i += 1) {
        for (let j = 0; j < n; j += 1) {
          const v = base + i * (n + 1) + j;
          let quad = [v, v + n + 1, v + n + 2, v + 1];
          // (b, c, a) is right-handed, so i-then-j winding faces +a; flip for -a.
          if (facing < 0) quad = quad.reverse();
          indices.push(quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]);
        }
      }
    }
  }
  return { positions, normals, indices, matrix: IDENTITY, interior };
}

// Square grid in the plane y = height, n x n cells over [-s, s]^2, facing +y.
function plane(s, n, height = 0) {
  const positions = [], indices = [];
  for (let i = 0; i <= n; i += 1) {
    for (let j = 0; j <= n; j += 1) positions.push(-s + (2 * s * i) / n, height, -s + (2 * s * j) / n);
  }
  for (let i = 0; i < n; i += 1) {
    for (let j = 0; j < n; j += 1) {
      const v = i * (n + 1) + j;
      indices.push(v, v + 1, v + n + 2, v, v + n + 2, v + n + 1);
    }
  }
  return { positions, indices, matrix: IDENTITY };
}

// Independent count: corners keyed by their float32 coordinates as text, edges by the two
// keys; open = used once per mesh by exactly one mesh, branching = used more than twice.
function expectedEdges(meshes, maxTriangles = Infinity) {
  const uses = new Map();
  let examined = 0, nonFinite = 0, truncated = false;
  meshes.forEach((m, object) => {
    const n = m.indices ? m.indices.length / 3 : m.positions.length / 9;
    for (let t = 0; t < n; t += 1) {
      if (truncated) return;
      if (examined >= maxTriangles) { truncated = true; return; }
      const corner = (k) => (m.indices ? m.indices[3 * t + k] : 3 * t + k);
      const pts = [0, 1, 2].map((k) => [0, 1, 2].map((a) => f32(m.positions[3 * corner(k) + a])));
      if (pts.some((p) => p.some((c) => !Number.isFinite(c)))) { nonFinite += 1; continue; }
      const keys = pts.map((p) => p.join(','));
      for (let k = 0; k < 3; k += 1) {
        const e = [keys[k], keys[(k + 1) % 3]].sort().join('|');
        if (keys[k] === keys[(k + 1) % 3]) continue;
        const perObject = uses.get(e) ?? new Map();
        perObject.set(object, (perObject.get(object) ?? 0) + 1);
        uses.set(e, perObject);
      }
      examined += 1;
    }
  });
  let open = 0, branching = 0;
  for (const perObject of uses.values()) {
    const counts = [...perObject.values()];
    const singles = counts.filter((c) => c === 1).length;
    if (counts.some((c) => c > 2) || singles > 2) branching += 1;
    else if (singles === 1) open += 1;
  }
  return { openEdges: open, nonManifoldEdges: branching, truncated, examinedTriangles: examined, nonFiniteTriangles: nonFinite };
}

const strip = ({ interior, ...mesh }) => mesh;

const cube = indexedBox(-1, -1, -1, 1, 1, 1);
const cubeMinusOne = { ...cube, indices: cube.indices.slice(3) };
const fin = {
  positions: [0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0, 0.5, 0, 1],
  indices: [0, 1, 2, 0, 1, 3, 0, 1, 4],
  matrix: IDENTITY,
};
const withBadVertices = {
  positions: [...cube.positions, Infinity, 0, 0, NaN, 1, 1],
  indices: [...cube.indices, 0, 1, 8, 2, 3, 9],
  matrix: IDENTITY,
};
const halves = (() => {
  const tris = [];
  for (let t = 0; t < 12; t += 1) tris.push(cube.indices.slice(3 * t, 3 * t + 3));
  return [{ ...cube, indices: tris.slice(0, 6).flat() }, { ...cube, indices: tris.slice(6).flat() }];
})();
const collapsed = { positions: [0, 0, 0, 1e-9, 0, 0, 0, 1e-9, 0], indices: null, matrix: IDENTITY };

function defectCase(name, meshes, diagonal, extra = {}) {
  const maxTriangles = extra.maxTriangles;
  const expect = { ...expectedEdges(meshes, maxTriangles ?? Infinity), ...(extra.expect ?? {}) };
  return { name, diagonal, ...(maxTriangles ? { maxTriangles } : {}), meshes, expect };
}

const defects = [
  defectCase('closed cube', [cube], 3.4641016151377544, { expect: { regions: [] } }),
  defectCase('cube minus a triangle', [cubeMinusOne], 3.4641016151377544, {
    expect: { regions: [{ kind: 'open', edges: 3, length: 4 + 2 * Math.SQRT2, closedLoop: true }] },
  }),
  defectCase('fin of three triangles on one edge', [fin], 2, {
    expect: { regions: [{ kind: 'open', edges: 6, closedLoop: false }, { kind: 'nonManifold', edges: 1, length: 1 }] },
  }),
  defectCase('cube with an infinite and a NaN vertex', [withBadVertices], 3.4641016151377544, { expect: { regions: [] } }),
  defectCase('two open halves closing a box', halves, 3.4641016151377544),
  // The text keys tell the corners apart; the grid (cells of 1e-4 here) merges them.
  defectCase('triangle collapsing into one cell', [collapsed], 10, { expect: { openEdges: 0 } }),
  defectCase('cube above the triangle limit', [cube], 3.4641016151377544, { maxTriangles: 10 }),
];

// Wall thickness: a hollow 100 mm box with 2 mm walls, faces cut 5 x 5.
const outer = subdividedBox(0, 100, 5);
const inner = subdividedBox(2, 98, 5, true);
const srgbToLinear = (c) => (c < 0.04045 ? c * 0.0773993808 : Math.pow(c * 0.9478672986 + 0.0521327014, 2.4));
const hexLinear = (h) => [(h >> 16) & 255, (h >> 8) & 255, h & 255].map((c) => srgbToLinear(c / 255));
const mix = (a, b, f) => a.map((x, i) => x + (b[i] - x) * f);
const reference = 0.08 * Math.hypot(100, 100, 100);
const wallColor = mix(hexLinear(0xef4444), hexLinear(0xf59e0b), 2 / reference / 0.45);
const interiorOf = (m, record) => m.interior.flatMap((inside, v) => (inside ? [[record, v]] : []));

const thickness = [
  {
    name: 'hollow box with 2 mm walls',
    diagonal: 10,
    meshes: [strip(outer), strip(inner)],
    expect: {
      minThickness: 2, maxRefThickness: reference, tolerance: 1e-3,
      wallColor, wallVertices: [...interiorOf(outer, 0), ...interiorOf(inner, 1)],
    },
  },
  {
    name: 'open plane',
    diagonal: 10,
    meshes: [{ ...plane(5, 4), normals: null }],
    expect: { minThickness: 0, maxRefThickness: 0.08 * Math.hypot(10, 0, 10), allSlate: true, slate: hexLinear(0x64748b) },
  },
];

// Deviation.
const box10 = subdividedBox(-5, 5, 2);
const grown = indexedBox(-5.2, -5.2, -5.2, 5.2, 5.2, 5.2);
const soupOf = (m) => {
  const out = [];
  for (let t = 0; t < m.indices.length / 3; t += 1) {
    for (let k = 0; k < 3; k += 1) out.push(...m.positions.slice(3 * m.indices[3 * t + k], 3 * m.indices[3 * t + k] + 3));
  }
  return out;
};
const flatPlane = plane(5, 6);
const shiftedPlane = plane(5, 3, 0.5);
const withNaN = { ...strip(box10), positions: [...box10.positions, NaN, 0, 0] };

const deviation = [
  { name: 'box against itself', target: [strip(box10)], reference: soupOf(box10), unitToMm: 1,
    expect: { minMm: 0, meanMm: 0, rmsMm: 0, maxMm: 0, scaleMaxMm: 0.01, isSigned: true, tolerance: 1e-6, allRampStart: true, rampStart: hexLinear(0x2563eb) } },
  { name: 'plane against a copy shifted by 0.5 cm', target: [flatPlane], reference: soupOf(shiftedPlane), unitToMm: 10,
    expect: { minMm: 5, meanMm: 5, rmsMm: 5, maxMm: 5, scaleMaxMm: 5, isSigned: false, tolerance: 1e-4 } },
  { name: 'box inside a copy grown by 0.2 mm', target: [strip(box10)], reference: soupOf(grown), unitToMm: 1,
    expect: { minMm: 0.2, meanMm: 0.2, maxMm: 0.2, isSigned: true, minSignedMm: -0.2, maxSignedMm: -0.2, tolerance: 1e-5 } },
  { name: 'grown copy within a 0.3 mm band', target: [strip(box10)], reference: soupOf(grown), unitToMm: 1, toleranceMm: 0.3,
    expect: { withinTolerance: 1, isSigned: true, tolerance: 1e-9 } },
  { name: 'grown copy outside a 0.1 mm band', target: [strip(box10)], reference: soupOf(grown), unitToMm: 1, toleranceMm: 0.1,
    expect: { withinTolerance: 0, isSigned: true, tolerance: 1e-9 } },
  { name: 'target with a NaN vertex', target: [withNaN], reference: soupOf(box10), unitToMm: 1,
    expect: { maxMm: 0, meanMm: 0, nonFiniteVertices: 1, vertices: box10.positions.length / 3, tolerance: 1e-6 } },
];

// JSON has no NaN or Infinity: they are written as the strings "NaN", "Infinity".
const text = JSON.stringify({ defects, thickness, deviation }, (key, value) =>
  (typeof value === 'number' && !Number.isFinite(value) ? String(value) : value));
writeFileSync(new URL('./analysis_cases.json', import.meta.url), `${text}\n`);
