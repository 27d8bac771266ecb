// Legacy VTK files (ASCII, or BINARY with big-endian values; versions before and after 5.0,
// whose cells are count-prefixed lists or OFFSETS/CONNECTIVITY arrays), POLYDATA and
// UNSTRUCTURED_GRID: polygons, triangle strips and the faces of 2D and 3D cells as a mesh,
// lines and polylines as segments, vertices as points when there is nothing else.
import {
  BufferGeometry, Float32BufferAttribute, Group, LineBasicMaterial, LineSegments, Mesh, Points, PointsMaterial,
} from 'three';
import { UserFacingError } from '../base/user-facing-error.js';
import { GrowableArray } from './growable-array.js';

export const VTK_NOT_LEGACY_MESSAGE = 'Файл не является VTK-файлом старого формата (нет строки «# vtk DataFile»).';
export const VTK_DATASET_MESSAGE = (kind) =>
  `VTK-набор ${kind} не поддерживается: читаются POLYDATA и UNSTRUCTURED_GRID.`;
export const VTK_TRUNCATED_MESSAGE = (section) => `VTK-файл обрезан или повреждён: раздел ${section} не дочитан.`;
export const VTK_EMPTY_MESSAGE = 'VTK-файл не содержит ни точек, ни ячеек для отображения.';

const SIZES = new Map([
  ['bit', 1], ['char', 1], ['unsigned_char', 1], ['short', 2], ['unsigned_short', 2], ['int', 4], ['unsigned_int', 4],
  ['long', 8], ['unsigned_long', 8], ['float', 4], ['double', 8], ['vtktypeint32', 4], ['vtktypeuint32', 4],
  ['vtktypeint64', 8], ['vtktypeuint64', 8], ['vtkidtype', 4],
]);

/** True when the bytes begin with the legacy header line. */
export function isLegacyVtk(bytes) {
  const head = new TextDecoder('latin1').decode(new Uint8Array(bytes, 0, Math.min(64, bytes.byteLength)));
  return /^\s*#\s*vtk\s+DataFile/i.test(head);
}

/** True for a legacy file whose third line says BINARY. */
export function isBinaryLegacyVtk(bytes) {
  if (!isLegacyVtk(bytes)) return false;
  const head = new TextDecoder('latin1').decode(new Uint8Array(bytes, 0, Math.min(1024, bytes.byteLength)));
  return /^\s*BINARY\b/i.test(head.split('\n')[2] ?? '');
}

const isSpace = (c) => c === 32 || c === 9 || c === 10 || c === 13 || c === 11 || c === 12;

/** Words, lines and typed arrays over the file's bytes. */
class Cursor {
  constructor(bytes, binary) {
    this.bytes = new Uint8Array(bytes);
    this.data = new DataView(bytes);
    this.binary = binary;
    this.at = 0;
    this.latin1 = new TextDecoder('latin1');
  }

  line() {
    const { bytes } = this;
    if (this.at >= bytes.length) return null;
    let end = this.at;
    while (end < bytes.length && bytes[end] !== 10) end++;
    const text = this.latin1.decode(bytes.subarray(this.at, end));
    this.at = end + 1;
    return text.replace(/\r$/, '');
  }

  word() {
    const { bytes } = this;
    while (this.at < bytes.length && isSpace(bytes[this.at])) this.at++;
    if (this.at >= bytes.length) return null;
    const start = this.at;
    while (this.at < bytes.length && !isSpace(bytes[this.at])) this.at++;
    return this.latin1.decode(bytes.subarray(start, this.at));
  }

  /** The rest of the current line, as words. */
  restOfLine() {
    const text = this.line();
    return text === null ? [] : text.trim().split(/\s+/).filter(Boolean);
  }

  /** `count` values of `type`, as numbers; null when the file ends first. */
  values(count, type, section) {
    const out = new Float64Array(count);
    if (!this.binary) {
      for (let i = 0; i < count; i++) {
        const word = this.word();
        if (word === null) throw new UserFacingError(VTK_TRUNCATED_MESSAGE(section));
        out[i] = Number(word);
      }
      return out;
    }
    const size = SIZES.get(type.toLowerCase());
    if (!size) throw new UserFacingError(VTK_TRUNCATED_MESSAGE(section));
    if (this.at + count * size > this.bytes.length) throw new UserFacingError(VTK_TRUNCATED_MESSAGE(section));
    const { data } = this;
    const kind = type.toLowerCase();
    for (let i = 0, p = this.at; i < count; i++, p += size) {
      if (kind === 'float') out[i] = data.getFloat32(p, false);
      else if (kind === 'double') out[i] = data.getFloat64(p, false);
      else if (size === 8) out[i] = Number(kind.includes('unsigned') || kind.includes('uint') ? data.getBigUint64(p, false) : data.getBigInt64(p, false));
      else if (size === 4) out[i] = kind.includes('unsigned') || kind.includes('uint') ? data.getUint32(p, false) : data.getInt32(p, false);
      else if (size === 2) out[i] = kind.includes('unsigned') ? data.getUint16(p, false) : data.getInt16(p, false);
      else out[i] = kind === 'char' ? data.getInt8(p) : data.getUint8(p);
    }
    this.at += count * size;
    // The values end with a line break before the next keyword.
    if (this.bytes[this.at] === 13) this.at++;
    if (this.bytes[this.at] === 10) this.at++;
    return out;
  }
}

/**
 * Cells as (first-of-cell offsets, point ids): a count-prefixed list of `size` ints (before
 * 5.0), or OFFSETS and CONNECTIVITY arrays whose sizes the keyword line gives (5.0 on).
 */
function readCells(cursor, first, second, section) {
  const save = cursor.at;
  const next = cursor.word();
  if (next !== null && next.toUpperCase() === 'OFFSETS') {
    const offsets = cursor.values(first, cursor.restOfLine()[0] ?? 'vtktypeint64', section);
    const keyword = cursor.word();
    if (keyword === null || keyword.toUpperCase() !== 'CONNECTIVITY') throw new UserFacingError(VTK_TRUNCATED_MESSAGE(section));
    const ids = cursor.values(second, cursor.restOfLine()[0] ?? 'vtktypeint64', section);
    return { offsets, ids };
  }
  cursor.at = save;
  const list = cursor.values(second, 'int', section);
  const offsets = [0];
  const ids = new GrowableArray(Float64Array, Math.max(16, second));
  for (let i = 0, cell = 0; cell < first && i < list.length; cell++) {
    const n = list[i];
    if (!(n >= 0) || i + 1 + n > list.length) throw new UserFacingError(VTK_TRUNCATED_MESSAGE(section));
    for (let k = 1; k <= n; k++) ids.push(list[i + k]);
    offsets.push(ids.length);
    i += n + 1;
  }
  return { offsets: Float64Array.from(offsets), ids: ids.toArray() };
}

/** Faces of the 3D cell types by corner positions in the cell. */
const CELL_FACES = new Map([
  [10, [[0, 1, 2], [0, 3, 1], [1, 3, 2], [0, 2, 3]]],
  [11, [[0, 1, 3, 2], [4, 6, 7, 5], [0, 4, 5, 1], [2, 3, 7, 6], [0, 2, 6, 4], [1, 5, 7, 3]]],
  [12, [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]]],
  [13, [[0, 1, 2], [3, 5, 4], [0, 3, 4, 1], [1, 4, 5, 2], [2, 5, 3, 0]]],
  [14, [[0, 3, 2, 1], [0, 1, 4], [1, 2, 4], [2, 3, 4], [3, 0, 4]]],
]);

class Shapes {
  constructor(pointCount) {
    this.pointCount = pointCount;
    this.triangles = new GrowableArray(Uint32Array, 1024);
    this.segments = new GrowableArray(Uint32Array, 1024);
    this.vertices = new GrowableArray(Uint32Array, 64);
  }

  valid(...ids) {
    return ids.every((id) => Number.isInteger(id) && id >= 0 && id < this.pointCount);
  }

  polygon(ids) {
    for (let k = 1; k + 1 < ids.length; k++) {
      if (this.valid(ids[0], ids[k], ids[k + 1])) this.triangles.push3(ids[0], ids[k], ids[k + 1]);
    }
  }

  strip(ids) {
    for (let k = 0; k + 2 < ids.length; k++) {
      const [a, b] = k % 2 === 0 ? [ids[k], ids[k + 1]] : [ids[k + 1], ids[k]];
      if (this.valid(a, b, ids[k + 2])) this.triangles.push3(a, b, ids[k + 2]);
    }
  }

  polyline(ids) {
    for (let k = 0; k + 1 < ids.length; k++) {
      if (this.valid(ids[k], ids[k + 1])) {
        this.segments.push(ids[k]);
        this.segments.push(ids[k + 1]);
      }
    }
  }

  points(ids) {
    for (const id of ids) if (this.valid(id)) this.vertices.push(id);
  }

  /** One cell of an unstructured grid by its VTK cell type. */
  cell(type, ids) {
    if (type === 1 || type === 2) this.points(ids);
    else if (type === 3 || type === 4) this.polyline(ids);
    else if (type === 5 || type === 7 || type === 9) this.polygon(ids);
    else if (type === 6) this.strip(ids);
    else if (type === 8) this.polygon([ids[0], ids[1], ids[3], ids[2]]);
    else if (CELL_FACES.has(type)) for (const face of CELL_FACES.get(type)) this.polygon(face.map((k) => ids[k]));
  }
}

function eachCell({ offsets, ids }, visit) {
  for (let c = 0; c + 1 < offsets.length; c++) visit(Array.from(ids.subarray(offsets[c], offsets[c + 1])), c);
}

function geometryOf(positions, index) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(positions, 3));
  if (index) geometry.setIndex(Array.from(index));
  return geometry;
}

/**
 * Parses a legacy VTK file into a group: "VTK Mesh" (an indexed geometry without normals,
 * material left to the caller), "VTK Lines" and, when there is neither, "VTK Points".
 */
export function parseLegacyVtk(buffer) {
  if (!isLegacyVtk(buffer)) throw new UserFacingError(VTK_NOT_LEGACY_MESSAGE);
  const probe = new Cursor(buffer, false);
  probe.line();
  probe.line();
  const format = (probe.word() ?? '').toUpperCase();
  const cursor = new Cursor(buffer, format === 'BINARY');
  cursor.at = probe.at;
  let positions = null;
  let shapes = null;
  let gridCells = null;
  const ensureShapes = () => (shapes ??= new Shapes(positions ? positions.length / 3 : 0));
  for (let keyword = cursor.word(); keyword !== null; keyword = cursor.word()) {
    const key = keyword.toUpperCase();
    if (key === 'DATASET') {
      const kind = (cursor.word() ?? '').toUpperCase();
      if (kind !== 'POLYDATA' && kind !== 'UNSTRUCTURED_GRID') throw new UserFacingError(VTK_DATASET_MESSAGE(kind || '?'));
    } else if (key === 'POINTS') {
      const [count, type = 'float'] = cursor.restOfLine();
      const n = Number(count);
      if (!(n >= 0)) throw new UserFacingError(VTK_TRUNCATED_MESSAGE('POINTS'));
      positions = Float32Array.from(cursor.values(3 * n, type, 'POINTS'));
    } else if (key === 'POLYGONS' || key === 'TRIANGLE_STRIPS' || key === 'LINES' || key === 'VERTICES' || key === 'CELLS') {
      const [first, second] = cursor.restOfLine().map(Number);
      const cells = readCells(cursor, first, second, key);
      const out = ensureShapes();
      if (key === 'POLYGONS') eachCell(cells, (ids) => out.polygon(ids));
      else if (key === 'TRIANGLE_STRIPS') eachCell(cells, (ids) => out.strip(ids));
      else if (key === 'LINES') eachCell(cells, (ids) => out.polyline(ids));
      else if (key === 'VERTICES') eachCell(cells, (ids) => out.points(ids));
      else gridCells = cells;
    } else if (key === 'CELL_TYPES') {
      const [count] = cursor.restOfLine().map(Number);
      const types = cursor.values(count, 'int', key);
      if (gridCells) {
        const out = ensureShapes();
        eachCell(gridCells, (ids, c) => out.cell(types[c], ids));
      }
    } else if (key === 'POINT_DATA' || key === 'CELL_DATA' || key === 'FIELD') {
      break;
    } else if (key === 'METADATA') {
      // Information blocks run to an empty line.
      cursor.line();
      let line = cursor.line();
      while (line !== null && line.trim() !== '') line = cursor.line();
    }
  }
  if (!positions || positions.length === 0) throw new UserFacingError(VTK_EMPTY_MESSAGE);
  const group = new Group();
  const out = shapes ?? new Shapes(positions.length / 3);
  if (out.triangles.length > 0) {
    const mesh = new Mesh(geometryOf(positions, out.triangles.toArray()));
    mesh.name = 'VTK Mesh';
    group.add(mesh);
  }
  if (out.segments.length > 0) {
    const lines = new LineSegments(geometryOf(positions, out.segments.toArray()), new LineBasicMaterial({ color: 0x60a5fa }));
    lines.name = 'VTK Lines';
    group.add(lines);
  }
  if (group.children.length === 0) {
    const points = new Points(geometryOf(positions, null), new PointsMaterial({ size: 2.5, sizeAttenuation: false, color: 0x60a5fa }));
    points.name = 'VTK Points';
    group.add(points);
  }
  return group;
}
