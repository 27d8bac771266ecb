// Binary STL straight into the arrays the mesh draws from, in one pass: positions (float32,
// 9 per facet), one flat normal per corner as normalised int8 (a quarter of float32's memory),
// and what the statistics need of the file's own coordinates (box, bounding sphere, area,
// signed volume). A facet normal that is missing (zero, the common exporter default), not of
// unit length or not finite is replaced by the facet's own geometric normal.
const HEADER_BYTES = 84;
const FACET_BYTES = 50;
const COLOR_TAG = [0x43, 0x4f, 0x4c, 0x4f, 0x52, 0x3d]; // "COLOR=", which STLLoader reads as vertex colours

/** Whether the bytes are a binary STL this parser takes: the exact size for its facet count, no colour tag. */
export function isPlainBinaryStl(buffer) {
  if (buffer.byteLength < HEADER_BYTES) return false;
  const view = new DataView(buffer);
  const facets = view.getUint32(80, true);
  if (HEADER_BYTES + facets * FACET_BYTES !== buffer.byteLength) return false;
  const head = new Uint8Array(buffer, 0, 80);
  for (let at = 0; at + COLOR_TAG.length <= 80; at += 1) {
    if (COLOR_TAG.every((b, k) => head[at + k] === b)) return false;
  }
  return true;
}

const toInt8 = (x) => Math.round(Math.max(-1, Math.min(1, x)) * 127);

const PROGRESS_EVERY_FACETS = 1 << 18;

/**
 * Parses a plain binary STL (see isPlainBinaryStl). Returns { positions, normals, facets,
 * fixedNormals, box: { min, max }, sphere: { center, radius }, surfaceArea, signedVolume }.
 * `onProgress(facetsDone, facets)` follows a long parse.
 */
export function parseBinaryStl(buffer, { onProgress } = {}) {
  const view = new DataView(buffer);
  const facets = view.getUint32(80, true);
  const positions = new Float32Array(facets * 9);
  const normals = new Int8Array(facets * 9);
  let minX = Infinity, minY = Infinity, minZ = Infinity;
  let maxX = -Infinity, maxY = -Infinity, maxZ = -Infinity;
  let area = 0;
  let volume = 0;
  let fixedNormals = 0;
  for (let f = 0, at = HEADER_BYTES; f < facets; f += 1, at += FACET_BYTES) {
    if (onProgress && f % PROGRESS_EVERY_FACETS === 0 && f > 0) onProgress(f, facets);
    const o = f * 9;
    for (let k = 0; k < 9; k += 1) positions[o + k] = view.getFloat32(at + 12 + 4 * k, true);
    const ax = positions[o], ay = positions[o + 1], az = positions[o + 2];
    const bx = positions[o + 3], by = positions[o + 4], bz = positions[o + 5];
    const cx = positions[o + 6], cy = positions[o + 7], cz = positions[o + 8];
    minX = Math.min(minX, ax, bx, cx); maxX = Math.max(maxX, ax, bx, cx);
    minY = Math.min(minY, ay, by, cy); maxY = Math.max(maxY, ay, by, cy);
    minZ = Math.min(minZ, az, bz, cz); maxZ = Math.max(maxZ, az, bz, cz);
    const ux = bx - ax, uy = by - ay, uz = bz - az;
    const vx = cx - ax, vy = cy - ay, vz = cz - az;
    const gx = uy * vz - uz * vy, gy = uz * vx - ux * vz, gz = ux * vy - uy * vx;
    const doubleArea = Math.sqrt(gx * gx + gy * gy + gz * gz);
    area += doubleArea / 2;
    volume += (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6;
    let nx = view.getFloat32(at, true), ny = view.getFloat32(at + 4, true), nz = view.getFloat32(at + 8, true);
    const length = Math.sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0.5 && length < 1.5)) {
      fixedNormals += 1;
      const g = doubleArea > 0 && Number.isFinite(doubleArea) ? doubleArea : 1;
      nx = gx / g; ny = gy / g; nz = gz / g;
    }
    const ix = toInt8(nx), iy = toInt8(ny), iz = toInt8(nz);
    for (let k = 0; k < 9; k += 3) {
      normals[o + k] = ix;
      normals[o + k + 1] = iy;
      normals[o + k + 2] = iz;
    }
  }
  const empty = facets === 0 || !Number.isFinite(minX + maxX + minY + maxY + minZ + maxZ);
  const box = empty
    ? { min: [0, 0, 0], max: [0, 0, 0] }
    : { min: [minX, minY, minZ], max: [maxX, maxY, maxZ] };
  const center = box.min.map((v, a) => (v + box.max[a]) / 2);
  let radius2 = 0;
  for (let i = 0; i < positions.length; i += 3) {
    const dx = positions[i] - center[0], dy = positions[i + 1] - center[1], dz = positions[i + 2] - center[2];
    const d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > radius2) radius2 = d2;
  }
  return {
    positions, normals, facets, fixedNormals, box,
    sphere: { center, radius: empty ? 0 : Math.sqrt(radius2) },
    surfaceArea: area, signedVolume: volume,
  };
}
