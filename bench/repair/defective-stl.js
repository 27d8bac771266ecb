// Writes the repair benchmark's input: a closed bumpy torus as a binary STL, broken the ways
// exported meshes are broken — quads cut out (holes of 4 and 16 edges), square patches wound
// the wrong way, triangles repeated (some reversed), triangles with a repeated corner and
// triangles with no area (three corners on one line along z). Facet normals follow each facet's own winding. Deterministic.
import { writeBinaryStl } from '../binary-stl-writer.js';
import { random } from '../meshes.js';

function point(i, j, u, v) {
  const a = (2 * Math.PI * (i % u)) / u;
  const b = (2 * Math.PI * (j % v)) / v;
  const r = 25 + 1.5 * Math.sin(13 * a) * Math.sin(7 * b);
  return [(100 + r * Math.cos(b)) * Math.cos(a), (100 + r * Math.cos(b)) * Math.sin(a), r * Math.sin(b)];
}

/**
 * The defect plan for about `triangles` triangles: grid size, the cut quads and the flipped
 * quads (as sets of quad numbers i * v + j), and the counts of added triangles.
 */
export function defectPlan(triangles, seed = 20261220) {
  const v = Math.max(16, Math.round(Math.sqrt(triangles / 5)));
  const u = Math.max(16, Math.round(triangles / (2 * v)));
  const rand = random(seed);
  const cut = new Set();
  const flipped = new Set();
  const taken = new Set();
  // Quads in a (size + 2)² block around the patch are kept free, so defects never touch.
  const place = (size, into, count) => {
    let placed = 0;
    for (let tries = 0; placed < count && tries < count * 50; tries += 1) {
      const i0 = Math.floor(rand() * (u - size - 2)) + 1, j0 = Math.floor(rand() * (v - size - 2)) + 1;
      let free = true;
      for (let i = i0 - 1; i <= i0 + size && free; i += 1) {
        for (let j = j0 - 1; j <= j0 + size && free; j += 1) free = !taken.has(i * v + j);
      }
      if (!free) continue;
      for (let i = i0 - 1; i <= i0 + size; i += 1) for (let j = j0 - 1; j <= j0 + size; j += 1) taken.add(i * v + j);
      for (let i = i0; i < i0 + size; i += 1) for (let j = j0; j < j0 + size; j += 1) into.add(i * v + j);
      placed += 1;
    }
    return placed;
  };
  const holes4 = place(1, cut, 300);
  const holes16 = place(4, cut, 20);
  const patches = place(8, flipped, 100);
  return { u, v, cut, flipped, holes4, holes16, patches, duplicates: 5000, repeatedCorner: 3000, noArea: 2000 };
}

/** Writes the broken torus to `path`; returns the plan with the triangle count and bytes. */
export function writeDefectiveStl(path, triangles) {
  const plan = defectPlan(triangles);
  const { u, v, cut, flipped } = plan;
  const rand = random(7);
  const total = 2 * u * v - 2 * cut.size + plan.duplicates + plan.repeatedCorner + plan.noArea;
  const bytes = writeBinaryStl(path, total, 'kestrune bench defective torus', (write) => {
    const kept = []; // a sample of written triangles to repeat
    const facet = (a, b, c) => {
      const n = [
        (b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
        (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
        (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]),
      ];
      const len = Math.hypot(...n) || 1;
      write([...n.map((x) => x / len), ...a, ...b, ...c]);
    };
    const extras = [];
    for (let k = 0; k < plan.duplicates; k += 1) extras.push('duplicate');
    for (let k = 0; k < plan.repeatedCorner; k += 1) extras.push('repeated');
    for (let k = 0; k < plan.noArea; k += 1) extras.push('flat');
    const every = Math.max(1, Math.floor((u * v) / extras.length));
    for (let i = 0; i < u; i += 1) {
      for (let j = 0; j < v; j += 1) {
        const q = i * v + j;
        if (!cut.has(q)) {
          const a = point(i, j, u, v), b = point(i + 1, j, u, v), c = point(i + 1, j + 1, u, v), d = point(i, j + 1, u, v);
          const tris = flipped.has(q) ? [[a, c, b], [a, d, c]] : [[a, b, c], [a, c, d]];
          for (const t of tris) facet(...t);
          if (kept.length < 20000 && rand() < 0.05) kept.push(tris[0]);
        }
        if (q % every === 0 && extras.length > 0) {
          const kind = extras.pop();
          const a = point(i, j, u, v), b = point(i + 1, j, u, v);
          if (kind === 'repeated') facet(a, a, b);
          else if (kind === 'flat') facet(a, [a[0], a[1], a[2] + 0.5], [a[0], a[1], a[2] + 1]);
          else {
            const [x, y, z] = kept[Math.floor(rand() * kept.length)] ?? [a, b, point(i, j + 1, u, v)];
            if (rand() < 0.5) facet(x, y, z);
            else facet(x, z, y);
          }
        }
      }
    }
  });
  return { ...plan, triangles: total, bytes };
}
