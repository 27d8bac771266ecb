// The wall-thickness map computed on the interface thread: the kernel's thickness mapping, the
// very function the heavy-geometry worker runs, over the shown meshes, so both paths colour a
// model alike. Used when the mode must be shown and no map exists, and when no worker can run.
import { BufferAttribute } from 'three';
import { mapWallThickness } from '../kernel/mesh-analysis.js';
import { buildHeatmapResult, HEATMAP_MATERIALS } from './heatmap-result.js';
import { shownMeshRecords } from './mesh-records.js';

// Plain float normals are read in place; any other storage is copied out.
function normalArray(geometry, count) {
  const normal = geometry.getAttribute('normal');
  if (!normal || normal.count < count) return null;
  if (normal instanceof BufferAttribute && normal.array instanceof Float32Array && normal.itemSize === 3 && !normal.normalized) {
    return normal.array.subarray(0, count * 3);
  }
  const out = new Float32Array(count * 3);
  for (let i = 0; i < count; i += 1) {
    out[3 * i] = normal.getX(i);
    out[3 * i + 1] = normal.getY(i);
    out[3 * i + 2] = normal.getZ(i);
  }
  return out;
}

/** The diagonal an analysis runs with: the statistics diagonal, 10 when 0 or missing, at least 0.001. */
export function thicknessDiagonal(statsDiagonal) {
  const d = Number(statsDiagonal);
  return Math.max(Number.isFinite(d) && d > 0 ? d : 10, 0.001);
}

/**
 * Needs the kernel loaded on this thread. Returns { result (Map mesh → { geometry, material }),
 * meshes, minThickness, maxRefThickness }, or null without a shown mesh.
 */
export function wallThicknessHere(root, statsDiagonal, doubleSided) {
  const shown = shownMeshRecords(root);
  if (shown.length === 0) return null;
  const records = shown.map((r) => ({
    positions: r.positions,
    normals: normalArray(r.mesh.geometry, r.positions.length / 3),
    indices: r.indices,
    matrixWorld: r.matrix,
  }));
  const map = mapWallThickness(records, thicknessDiagonal(statsDiagonal));
  const meshes = shown.map((r) => r.mesh);
  const colorsPerMesh = map.colorsPerRecord.map((colors, meshIndex) => ({ meshIndex, colors }));
  return {
    result: buildHeatmapResult(meshes, colorsPerMesh, HEATMAP_MATERIALS.thickness, doubleSided),
    meshes,
    minThickness: map.minThickness,
    maxRefThickness: map.maxRefThickness,
  };
}
