// Keys shared by the mesh operations, computed by the kernel so every path agrees:
// Math.round-style rounding, quantisation-grid cell keys and edge keys.
import { getKernel } from './loader.js';

/** Key given to a point with a NaN coordinate: one past every grid cell key (2^51). */
export const NON_FINITE_CELL_KEY = 2 ** 51;

/** Nearest integer, ties towards +infinity, as Math.round. */
export function roundHalfUp(x) {
  return getKernel().exports.kernel_round_half_up(x);
}

/**
 * Cell key of a point in the grid over a bounding box: per axis
 * clamp(round((p - min) * 100000 / D), 0, 131071) with D = max(boxDiagonal, diagonalFloor,
 * 1e-6); key = (X * 131072 + Y) * 131072 + Z.
 */
export function gridCellKey({ min, boxDiagonal, diagonalFloor = 1e-6 }, x, y, z) {
  return getKernel().exports.kernel_grid_cell_key(min[0], min[1], min[2], boxDiagonal, diagonalFloor, x, y, z);
}

/** Key of the vertex pair: min * 2^26 + max (unique while vertex numbers stay below 2^26). */
export function edgeKey(a, b) {
  return getKernel().exports.kernel_edge_key(a, b);
}

/** Scale of the crease rebuild's weld keys for positions whose box diagonal is L. */
export function weldScale(boxDiagonal) {
  return getKernel().exports.kernel_weld_scale(boxDiagonal);
}
