// Binary STL straight into the arrays the mesh draws from, in one pass that can follow the file
// as it arrives: positions (float32, 9 per facet), one flat normal per corner as normalised int8
// (a quarter of float32's memory), and what the statistics need of the file's own coordinates
// (box, bounding sphere, area, signed volume). A facet normal that is missing (zero, the common
// exporter default), not of unit length or not finite is replaced by the facet's own geometric
// normal. A big file whose usable normals all agree with its winding gives no normals at all: it
// is drawn flat from its corners (see facet-normals.js), which looks the same and spares the
// normals' memory and their vertex work.
import { isKernelLoaded } from '../../kernel/loader.js';
import { parseStlFacetsInKernel } from '../../kernel/stl-facets.js';

const HEADER_BYTES = 84;
const FACET_BYTES = 50;
const COLOR_TAG = [0x43, 0x4f, 0x4c, 0x4f, 0x52, 0x3d]; // "COLOR=", which STLLoader reads as vertex colours

/** Whether a file of `byteLength` bytes starting with `head` (its first 84 or more) is a plain binary STL. */
function isPlainHead(head, byteLength) {
  if (byteLength < HEADER_BYTES || head.length < HEADER_BYTES) return false;
  const facets = new DataView(head.buffer, head.byteOffset, HEADER_BYTES).getUint32(80, true);
  if (HEADER_BYTES + facets * FACET_BYTES !== byteLength) return false;
  for (let at = 0; at + COLOR_TAG.length <= 80; at += 1) {
    if (COLOR_TAG.every((b, k) => head[at + k] === b)) return false;
  }
  return true;
}

/** Whether the bytes are a binary STL this parser takes: the exact size for its facet count, no colour tag. */
export function isPlainBinaryStl(buffer) {
  return isPlainHead(new Uint8Array(buffer, 0, Math.min(HEADER_BYTES, buffer.byteLength)), buffer.byteLength);
}

/** From this many facets a file whose normals tell nothing the corners do not is drawn without them. */
export const FLAT_STL_FACETS = 2 ** 18;

const toInt8 = (x) => Math.round(Math.max(-1, Math.min(1, x)) * 127);

/** What parseStlFacetsInKernel (viewer/kernel/stl-facets.js) does, without the kernel. */
export function parseStlFacetsHere(bytes, count, positions, normals, first, sums) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, count * FACET_BYTES);
  let [minX, minY, minZ] = sums.min;
  let [maxX, maxY, maxZ] = sums.max;
  let { area, volume, fixedNormals, flippedNormals } = sums;
  for (let f = first, at = 0; f < first + count; f += 1, at += FACET_BYTES) {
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
    } else if (nx * gx + ny * gy + nz * gz < 0) {
      flippedNormals += 1;
    }
    const ix = toInt8(nx), iy = toInt8(ny), iz = toInt8(nz);
    for (let k = 0; k < 9; k += 3) {
      normals[o + k] = ix;
      normals[o + k + 1] = iy;
      normals[o + k + 2] = iz;
    }
  }
  sums.min = [minX, minY, minZ];
  sums.max = [maxX, maxY, maxZ];
  Object.assign(sums, { area, volume, fixedNormals, flippedNormals });
}

/**
 * Facets into the mesh arrays, whole facets at a time; a facet split between pieces is carried
 * over. Each run of facets goes through the kernel when it is loaded in this realm, else
 * through the same arithmetic here: either gives the very same arrays and sums.
 */
class FacetParser {
  constructor(facets) {
    this.facets = facets;
    this.positions = new Float32Array(facets * 9);
    this.normals = new Int8Array(facets * 9);
    this.done = 0;
    this.carry = new Uint8Array(FACET_BYTES);
    this.carried = 0;
    this.sums = {
      min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity], area: 0, volume: 0, fixedNormals: 0, flippedNormals: 0,
    };
  }

  /** Takes the next bytes after the header (a Uint8Array). */
  push(bytes) {
    let at = 0;
    if (this.carried > 0) {
      const take = Math.min(FACET_BYTES - this.carried, bytes.length);
      this.carry.set(bytes.subarray(0, take), this.carried);
      this.carried += take;
      at = take;
      if (this.carried < FACET_BYTES) return;
      this.parse(this.carry, 1);
      this.carried = 0;
    }
    const whole = Math.floor((bytes.length - at) / FACET_BYTES);
    if (whole > 0) this.parse(bytes.subarray(at, at + whole * FACET_BYTES), whole);
    at += whole * FACET_BYTES;
    if (at < bytes.length) {
      this.carry.set(bytes.subarray(at), 0);
      this.carried = bytes.length - at;
    }
  }

  parse(bytes, count) {
    const take = Math.min(count, this.facets - this.done);
    if (take <= 0) return;
    if (isKernelLoaded()) parseStlFacetsInKernel(bytes, take, this.positions, this.normals, this.done, this.sums);
    else parseStlFacetsHere(bytes, take, this.positions, this.normals, this.done, this.sums);
    this.done += take;
  }

  /** The parsed mesh (see parseBinaryStl). */
  finish() {
    const { positions, facets } = this;
    const { min, max, fixedNormals, flippedNormals } = this.sums;
    // Normals that point against the winding are kept: they decide how those facets look.
    const normals = facets >= FLAT_STL_FACETS && flippedNormals === 0 ? null : this.normals;
    const empty = facets === 0 || !Number.isFinite(min[0] + max[0] + min[1] + max[1] + min[2] + max[2]);
    const box = empty ? { min: [0, 0, 0], max: [0, 0, 0] } : { min, max };
    const center = box.min.map((v, a) => (v + box.max[a]) / 2);
    const [x, y, z] = center;
    let radius2 = 0;
    for (let i = 0; i < positions.length; i += 3) {
      const dx = positions[i] - x, dy = positions[i + 1] - y, dz = positions[i + 2] - z;
      const d2 = dx * dx + dy * dy + dz * dz;
      if (d2 > radius2) radius2 = d2;
    }
    return {
      positions, normals, facets, fixedNormals, flippedNormals, box,
      sphere: { center, radius: empty ? 0 : Math.sqrt(radius2) },
      surfaceArea: this.sums.area, signedVolume: this.sums.volume,
    };
  }
}

const PROGRESS_EVERY_FACETS = 1 << 18;

/**
 * Parses a plain binary STL (see isPlainBinaryStl). Returns { positions, normals (null: drawn
 * flat), facets, fixedNormals, flippedNormals (usable normals against the winding), box: { min,
 * max }, sphere: { center, radius }, surfaceArea, signedVolume }.
 * `onProgress(facetsDone, facets)` follows a long parse.
 */
export function parseBinaryStl(buffer, { onProgress } = {}) {
  const facets = new DataView(buffer).getUint32(80, true);
  const parser = new FacetParser(facets);
  for (let f = 0; f < facets; f += PROGRESS_EVERY_FACETS) {
    if (f > 0) onProgress?.(f, facets);
    const count = Math.min(PROGRESS_EVERY_FACETS, facets - f);
    parser.push(new Uint8Array(buffer, HEADER_BYTES + f * FACET_BYTES, count * FACET_BYTES));
  }
  return parser.finish();
}

/**
 * A binary STL of `byteLength` bytes parsed piece by piece as it is read, so the file itself is
 * never held: once its header shows a plain binary STL each piece goes straight into the mesh
 * arrays. Any other file is kept whole for the library reader. `finish()` gives { mesh } or
 * { bytes } (an ArrayBuffer).
 */
export class BinaryStlStream {
  constructor(byteLength) {
    this.byteLength = byteLength;
    this.head = new Uint8Array(Math.min(HEADER_BYTES, byteLength));
    this.headFilled = 0;
    this.parser = null;
    this.bytes = null;
    this.filled = 0;
  }

  /** Takes the next piece of the file (a Uint8Array; the pieces add up to `byteLength`). */
  push(piece) {
    let rest = piece;
    if (this.headFilled < this.head.length) {
      const take = Math.min(this.head.length - this.headFilled, rest.length);
      this.head.set(rest.subarray(0, take), this.headFilled);
      this.headFilled += take;
      rest = rest.subarray(take);
      if (this.headFilled < this.head.length) return;
      if (isPlainHead(this.head, this.byteLength)) {
        this.parser = new FacetParser(new DataView(this.head.buffer).getUint32(80, true));
      } else {
        this.bytes = new Uint8Array(this.byteLength);
        this.bytes.set(this.head, 0);
        this.filled = this.head.length;
      }
    }
    if (rest.length === 0) return;
    if (this.parser) {
      this.parser.push(rest);
    } else {
      this.bytes.set(rest, this.filled);
      this.filled += rest.length;
    }
  }

  finish() {
    if (this.parser) return { mesh: this.parser.finish() };
    return { bytes: (this.bytes ?? this.head).buffer };
  }
}
