// OFF meshes (with the ST, C, N, 4 and n header prefixes): vertices with optional normals
// and colours, polygon faces fanned into triangles with optional face colours.
import {
  BufferGeometry, DoubleSide, Float32BufferAttribute, Group, Mesh, MeshStandardMaterial, Points, PointsMaterial,
} from 'three';
import { GrowableArray } from './growable-array.js';
import { LineCursor, NumberReader } from './text-scan.js';
import { clampUnit, colourScale } from './colour-range.js';
import { applyCreaseNormals, CREASE_ANGLE_DEG } from './crease-normals.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const OFF_EMPTY_MESSAGE = 'Пустой OFF файл.';
export const OFF_NO_COUNTS_MESSAGE = 'Некорректный заголовок OFF файла (отсутствуют счётчики).';
export const OFF_NO_VERTICES_MESSAGE = 'Некорректный заголовок OFF файла (0 вершин).';

const HEADER = /^(ST)?(C)?(N)?(4)?(n)?OFF(?:\s+(.*))?$/i;
const VERTEX_GREY = 0.75;
const PLAIN_CORNER = [0.72, 0.77, 0.83];

const orZero = (value) => (Number.isFinite(value) ? value : 0);
const isBlank = (c) => c === 32 || c === 9 || c === 11 || c === 12 || c === 13;

/** Lines with something left once "#" comments are cut off; `end` stops at the comment. */
class SignificantLines extends LineCursor {
  next() {
    while (super.next()) {
      let end = this.start;
      let content = false;
      for (; end < this.end; end++) {
        const c = this.text.charCodeAt(end);
        if (c === 35) break;
        if (!isBlank(c)) content = true;
      }
      if (!content) continue;
      this.end = end;
      return true;
    }
    return false;
  }

  current() {
    return this.text.slice(this.start, this.end).trim();
  }
}

/** Header flags and counts, leaving the cursor on the counts line. */
function readHeader(lines, numbers) {
  const header = HEADER.exec(lines.current());
  const inlineCounts = header?.[6]?.trim() ?? '';
  let counts = 0;
  if (inlineCounts) counts = numbers.read(inlineCounts, 0, inlineCounts.length);
  else if (!header) counts = numbers.read(lines.text, lines.start, lines.end);
  else if (lines.next()) counts = numbers.read(lines.text, lines.start, lines.end);
  else throw new UserFacingError(OFF_NO_COUNTS_MESSAGE);
  const vertexCount = Math.floor(orZero(counts > 0 ? numbers.values[0] : 0));
  const faceCount = Math.floor(orZero(counts > 1 ? numbers.values[1] : 0));
  if (!(vertexCount > 0)) throw new UserFacingError(OFF_NO_VERTICES_MESSAGE);
  return { hasColours: Boolean(header?.[2]), hasNormals: Boolean(header?.[3]), vertexCount, faceCount };
}

/**
 * Parses OFF text. Everything is sized by the vertex lines actually present, so a header
 * that claims more vertices than the file holds costs nothing, and face indices are checked
 * against the vertices read. Colours are 0–255 for the whole file as soon as any colour
 * component exceeds 1.
 */
export function parseOff(text) {
  const lines = new SignificantLines(String(text));
  const numbers = new NumberReader();
  if (!lines.next()) throw new UserFacingError(OFF_EMPTY_MESSAGE);
  const { hasColours, hasNormals, vertexCount, faceCount } = readHeader(lines, numbers);

  const positions = new GrowableArray(Float32Array);
  const normals = hasNormals ? new GrowableArray(Float32Array) : null;
  const vertexColours = hasColours ? new GrowableArray(Float32Array) : null;
  const vertexColourRead = hasColours ? new GrowableArray(Uint8Array) : null;
  let colourMax = 0;
  let read = 0;
  while (read < vertexCount && lines.next()) {
    const n = numbers.read(lines.text, lines.start, lines.end);
    const v = numbers.values;
    positions.push3(orZero(v[0]), n > 1 ? orZero(v[1]) : 0, n > 2 ? orZero(v[2]) : 0);
    let offset = 3;
    if (normals) {
      normals.push3(n > 3 ? orZero(v[3]) : 0, n > 4 ? orZero(v[4]) : 0, n > 5 && Number.isFinite(v[5]) ? v[5] : 1);
      offset = 6;
    }
    if (vertexColours) {
      const r = v[offset], g = v[offset + 1], b = v[offset + 2];
      const valid = n >= offset + 3 && Number.isFinite(r) && Number.isFinite(g) && Number.isFinite(b);
      if (valid) {
        vertexColours.push3(r, g, b);
        colourMax = Math.max(colourMax, r, g, b);
      } else {
        vertexColours.push3(VERTEX_GREY, VERTEX_GREY, VERTEX_GREY);
      }
      vertexColourRead.push(valid ? 1 : 0);
    }
    read += 1;
  }

  const corners = new GrowableArray(Uint32Array); // vertex index per triangle corner
  const cornerColours = new GrowableArray(Float32Array); // raw face colour per corner, NaN: none
  let anyFaceColour = false;
  for (let f = 0; f < faceCount && lines.next(); f++) {
    const count = numbers.read(lines.text, lines.start, lines.end);
    const v = numbers.values;
    const n = Math.trunc(v[0]);
    if (!(n >= 3) || count < n + 1) continue;
    let r = Number.NaN, g = Number.NaN, b = Number.NaN;
    if (count >= n + 4 && Number.isFinite(v[n + 1]) && Number.isFinite(v[n + 2]) && Number.isFinite(v[n + 3])) {
      r = v[n + 1]; g = v[n + 2]; b = v[n + 3];
      colourMax = Math.max(colourMax, r, g, b);
    }
    const first = Math.trunc(v[1]);
    if (!(first >= 0 && first < read)) continue;
    for (let k = 1; k + 1 < n; k++) {
      const second = Math.trunc(v[1 + k]);
      const third = Math.trunc(v[2 + k]);
      if (!(second >= 0 && second < read && third >= 0 && third < read)) continue;
      corners.push3(first, second, third);
      for (let c = 0; c < 3; c++) cornerColours.push3(r, g, b);
      if (!Number.isNaN(r)) anyFaceColour = true;
    }
  }

  const scale = colourScale(colourMax);
  const vertexColour = (vertex, k) => (vertexColourRead.data[vertex]
    ? clampUnit(vertexColours.data[3 * vertex + k] * scale)
    : VERTEX_GREY);

  const group = new Group();
  group.name = 'OFF Model';
  group.add(corners.length === 0
    ? buildPoints(positions, vertexColours && read > 0 ? vertexColour : null, read)
    : buildMesh({ positions, normals, corners, cornerColours, scale, vertexColour: vertexColours ? vertexColour : null, anyFaceColour }));
  return group;
}

function buildPoints(positions, vertexColour, count) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(positions.toArray(), 3));
  if (vertexColour) {
    const colours = new Float32Array(count * 3);
    for (let v = 0; v < count; v++) for (let k = 0; k < 3; k++) colours[3 * v + k] = vertexColour(v, k);
    geometry.setAttribute('color', new Float32BufferAttribute(colours, 3));
  }
  const material = new PointsMaterial({
    size: 2.5, sizeAttenuation: false, vertexColors: Boolean(vertexColour), color: vertexColour ? 0xffffff : 0x60a5fa,
  });
  const points = new Points(geometry, material);
  points.name = 'OFF Points';
  return points;
}

function buildMesh({ positions, normals, corners, cornerColours, scale, vertexColour, anyFaceColour }) {
  const count = corners.length;
  const index = corners.data;
  const source = positions.data;
  const meshPositions = new Float32Array(count * 3);
  const meshNormals = normals ? new Float32Array(count * 3) : null;
  const useColours = Boolean(vertexColour) || anyFaceColour;
  const meshColours = useColours ? new Float32Array(count * 3) : null;
  const faceColour = cornerColours.data;
  for (let c = 0; c < count; c++) {
    const v = index[c];
    for (let k = 0; k < 3; k++) {
      meshPositions[3 * c + k] = source[3 * v + k];
      if (meshNormals) meshNormals[3 * c + k] = normals.data[3 * v + k];
      if (!meshColours) continue;
      if (!Number.isNaN(faceColour[3 * c])) meshColours[3 * c + k] = clampUnit(faceColour[3 * c + k] * scale);
      else if (vertexColour) meshColours[3 * c + k] = vertexColour(v, k);
      else meshColours[3 * c + k] = PLAIN_CORNER[k];
    }
  }
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(meshPositions, 3));
  if (meshColours) geometry.setAttribute('color', new Float32BufferAttribute(meshColours, 3));
  if (meshNormals) geometry.setAttribute('normal', new Float32BufferAttribute(meshNormals, 3));
  else applyCreaseNormals(geometry, CREASE_ANGLE_DEG);
  const material = new MeshStandardMaterial({
    side: DoubleSide, roughness: 0.48, metalness: 0.12, vertexColors: useColours, color: useColours ? 0xffffff : 0xb8c4d4,
  });
  const mesh = new Mesh(geometry, material);
  mesh.name = 'OFF Mesh';
  return mesh;
}
