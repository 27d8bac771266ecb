// The benchmark model: one STEP part holding a square grid of tori, about 10^5 triangles at the
// standard preset (8 × 8 tori).
import { writeStep } from '../../tests/fixtures/cad/step-writer.js';

export function writeToriGrid(side = 8) {
  const solids = [];
  for (let i = 0; i < side; i++) {
    for (let j = 0; j < side; j++) solids.push({ torus: [10, 3], at: [i * 30, j * 30, 0] });
  }
  return writeStep({ parts: { TORI_GRID: { color: [0.7, 0.72, 0.75], solids } }, root: 'TORI_GRID' });
}
