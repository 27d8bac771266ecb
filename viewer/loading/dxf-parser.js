// AutoCAD DXF drawings, text or binary: LINE, 3DFACE, CIRCLE, ARC, LWPOLYLINE, POLYLINE
// (polylines and polyface meshes), SPLINE and INSERT of blocks, with entity, layer and true
// colours and the $INSUNITS unit.
import {
  BufferGeometry, Color, DoubleSide, Float32BufferAttribute, Group, LineBasicMaterial, LineSegments, Mesh,
  MeshStandardMaterial,
} from 'three';
import { GrowableArray } from './growable-array.js';
import { applyCreaseNormals, CREASE_ANGLE_DEG } from './crease-normals.js';
import { UserFacingError } from '../base/user-facing-error.js';
import { decodeText } from './text-decoding.js';
import { isBinaryDxf, readBinaryPairs } from './dxf-binary.js';

export const DXF_EMPTY_MESSAGE =
  'DXF-файл не содержит поддерживаемых 2D/3D примитивов (3DFACE, LINE, POLYLINE, CIRCLE, ARC).';

/** AutoCAD Colour Index entries the drawing palette knows (sRGB). */
const ACI_COLOURS = new Map([
  [1, 0xf87171], [2, 0xfacc15], [3, 0x4ade80], [4, 0x38bdf8], [5, 0x60a5fa],
  [6, 0xe879f9], [7, 0xe2e8f0], [8, 0x94a3b8], [9, 0xcbd5e1], [30, 0xfb923c],
]);

const INSUNITS = new Map([[1, 'in'], [4, 'mm'], [5, 'cm'], [6, 'm']]);

const LINE_COLOUR = 0x38bdf8;
const FACE_COLOUR = 0x9fb4cc;
const CIRCLE_COLOUR = 0x4ade80;
const POLYLINE_COLOUR = 0x60a5fa;

const ARC_CHORDS_PER_TURN = 48;
const ARC_MIN_CHORDS = 8;
const DEGREE = Math.PI / 180;

/** The ACI table colour of an index, or null when the index is not in the table. */
function aciColour(index) {
  return ACI_COLOURS.get(index) ?? null;
}

/** Unit code of an $INSUNITS value; anything unlisted is millimetres. */
function dxfUnit(insunits) {
  return INSUNITS.get(insunits) ?? 'mm';
}

/**
 * Sweep of an arc in degrees: the turn from start to end reduced into (0, 360], so an end
 * angle of any size asks for at most one full turn of chords.
 */
function arcSweep(startDeg, endDeg) {
  const sweep = (((endDeg - startDeg) % 360) + 360) % 360;
  return sweep === 0 ? 360 : sweep;
}

function arcChordCount(sweepDeg) {
  return Math.max(ARC_MIN_CHORDS, Math.round((sweepDeg / 360) * ARC_CHORDS_PER_TURN));
}

/** Group pairs of the drawing: codes in a typed array, trimmed values beside them. */
function readPairs(text) {
  const lines = text.split(/\r?\n/);
  const count = lines.length >> 1;
  const codes = new Int32Array(count);
  const values = new Array(count);
  let n = 0;
  for (let i = 0; i + 1 < lines.length; i += 2) {
    const code = lines[i].trim();
    if (!/^[+-]?\d+$/.test(code)) continue;
    const value = Number.parseInt(code, 10);
    if (!Number.isSafeInteger(value) || value > 0x7fffffff || value < -0x80000000) continue;
    codes[n] = value;
    values[n] = lines[i + 1].trim();
    n += 1;
  }
  return { codes: codes.subarray(0, n), values: values.slice(0, n), count: n };
}

function parseIntOr(value, fallback) {
  const number = Math.round(Number.parseFloat(value));
  return Number.isFinite(number) ? number : fallback;
}

/** Header unit and layer colours (first pass). */
function readHeaderAndLayers(pairs) {
  const { codes, values, count } = pairs;
  let section = '';
  let unit = 'mm';
  const layerColours = new Map();
  for (let i = 0; i < count; i++) {
    const code = codes[i];
    const value = values[i];
    if (code === 2) {
      const upper = value.toUpperCase();
      if (upper === 'HEADER' || upper === 'TABLES' || upper === 'ENTITIES') {
        section = upper;
        continue;
      }
    }
    if (code === 0 && value.toUpperCase() === 'ENDSEC') {
      section = '';
      continue;
    }
    if (section === 'HEADER' && code === 9 && value.toUpperCase() === '$INSUNITS' && i + 1 < count && codes[i + 1] === 70) {
      unit = dxfUnit(parseIntOr(values[i + 1], -1));
      i += 1;
    } else if (section === 'TABLES' && code === 0 && value.toUpperCase() === 'LAYER') {
      let name = '';
      let index = 0;
      let trueColour = 0;
      let j = i + 1;
      for (; j < count && codes[j] !== 0; j++) {
        if (codes[j] === 2) name = values[j];
        else if (codes[j] === 62) index = Math.abs(parseIntOr(values[j], 0));
        else if (codes[j] === 420) trueColour = parseIntOr(values[j], 0);
      }
      const colour = trueColour > 0 ? trueColour & 0xffffff : aciColour(index);
      if (name && colour !== null) layerColours.set(name.toUpperCase(), colour);
      i = j - 1;
    }
  }
  return { unit, layerColours };
}

/** Cursor over the pairs of one record: from `start` (its code 0) to the next code 0. */
class RecordCursor {
  /** `blockColour`: the colour of the INSERT whose block is being drawn (for colour 0, ByBlock). */
  constructor(pairs, layerColours, blockColour = null) {
    this.pairs = pairs;
    this.layerColours = layerColours;
    this.blockColour = blockColour;
    this.start = 0;
    this.end = 0;
  }

  at(start) {
    let end = start + 1;
    while (end < this.pairs.count && this.pairs.codes[end] !== 0) end++;
    this.start = start;
    this.end = end;
    return this;
  }

  number(code, fallback = 0) {
    const { codes, values } = this.pairs;
    for (let i = this.start + 1; i < this.end; i++) {
      if (codes[i] !== code) continue;
      const value = Number.parseFloat(values[i]);
      return Number.isFinite(value) ? value : fallback;
    }
    return fallback;
  }

  text(code) {
    const { codes, values } = this.pairs;
    for (let i = this.start + 1; i < this.end; i++) if (codes[i] === code) return values[i];
    return null;
  }

  colour(fallback) {
    const trueColour = Math.round(this.number(420, 0));
    if (trueColour > 0) return trueColour & 0xffffff;
    const index = Math.round(this.number(62, 0));
    if (index >= 1 && index <= 255) return aciColour(index) ?? fallback;
    if (index === 0 && this.blockColour !== null && this.text(62) !== null) return this.blockColour;
    const layer = this.text(8);
    if (layer !== null) {
      const layerColour = this.layerColours.get(layer.toUpperCase());
      if (layerColour !== undefined) return layerColour;
    }
    return fallback;
  }
}

/** Flat output lists with one linear colour per point. */
class DrawingBuilder {
  constructor() {
    this.segments = new GrowableArray(Float32Array);
    this.segmentColours = new GrowableArray(Float32Array);
    this.triangles = new GrowableArray(Float32Array);
    this.triangleColours = new GrowableArray(Float32Array);
    this.colour = new Color();
    this.transform = null; // row-major 3×4 affine map of the block being drawn, or null
    this.point = [0, 0, 0];
  }

  /** `point` set to (x, y, z) through the current block transform. */
  place(x, y, z) {
    const m = this.transform;
    const p = this.point;
    if (!m) {
      p[0] = x; p[1] = y; p[2] = z;
    } else {
      p[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
      p[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
      p[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
    }
    return p;
  }

  setColour(hex) {
    this.colour.setHex(hex);
  }

  segment(x1, y1, z1, x2, y2, z2) {
    if (!(Number.isFinite(x1) && Number.isFinite(y1) && Number.isFinite(z1)
      && Number.isFinite(x2) && Number.isFinite(y2) && Number.isFinite(z2))) return;
    const { r, g, b } = this.colour;
    const p = this.place(x1, y1, z1);
    this.segments.push3(p[0], p[1], p[2]);
    this.place(x2, y2, z2);
    this.segments.push3(p[0], p[1], p[2]);
    this.segmentColours.push3(r, g, b);
    this.segmentColours.push3(r, g, b);
  }

  triangle(ax, ay, az, bx, by, bz, cx, cy, cz) {
    const { r, g, b } = this.colour;
    const p = this.place(ax, ay, az);
    this.triangles.push3(p[0], p[1], p[2]);
    this.place(bx, by, bz);
    this.triangles.push3(p[0], p[1], p[2]);
    this.place(cx, cy, cz);
    this.triangles.push3(p[0], p[1], p[2]);
    for (let k = 0; k < 3; k++) this.triangleColours.push3(r, g, b);
  }
}

function addLine(entity, out) {
  out.setColour(entity.colour(LINE_COLOUR));
  out.segment(entity.number(10), entity.number(20), entity.number(30), entity.number(11), entity.number(21), entity.number(31));
}

function addFace(entity, out) {
  out.setColour(entity.colour(FACE_COLOUR));
  const ax = entity.number(10), ay = entity.number(20), az = entity.number(30);
  const bx = entity.number(11), by = entity.number(21), bz = entity.number(31);
  const cx = entity.number(12), cy = entity.number(22), cz = entity.number(32);
  const dx = entity.number(13, cx), dy = entity.number(23, cy), dz = entity.number(33, cz);
  out.triangle(ax, ay, az, bx, by, bz, cx, cy, cz);
  const fromC = Math.hypot(dx - cx, dy - cy, dz - cz);
  const fromA = Math.hypot(dx - ax, dy - ay, dz - az);
  if (fromC > 1e-6 && fromA > 1e-6) out.triangle(ax, ay, az, cx, cy, cz, dx, dy, dz);
}

function addArc(entity, isArc, out) {
  const radius = entity.number(40);
  if (!(radius > 0)) return;
  const cx = entity.number(10), cy = entity.number(20), cz = entity.number(30);
  const start = isArc ? entity.number(50, 0) : 0;
  const end = isArc ? entity.number(51, 360) : 360;
  const sweep = arcSweep(start, end);
  const chords = arcChordCount(sweep);
  out.setColour(entity.colour(CIRCLE_COLOUR));
  let px = cx + radius * Math.cos(start * DEGREE);
  let py = cy + radius * Math.sin(start * DEGREE);
  for (let k = 1; k <= chords; k++) {
    const angle = (start + (sweep * k) / chords) * DEGREE;
    const x = cx + radius * Math.cos(angle);
    const y = cy + radius * Math.sin(angle);
    out.segment(px, py, cz, x, y, cz);
    px = x;
    py = y;
  }
}

function joinPoints(points, closed, out) {
  const n = points.length / 3;
  for (let k = 0; k + 1 < n; k++) {
    out.segment(points[3 * k], points[3 * k + 1], points[3 * k + 2], points[3 * k + 3], points[3 * k + 4], points[3 * k + 5]);
  }
  if (closed && n > 2) {
    const l = 3 * (n - 1);
    out.segment(points[l], points[l + 1], points[l + 2], points[0], points[1], points[2]);
  }
}

function addLwPolyline(entity, out) {
  const closed = (Math.round(entity.number(70)) & 1) !== 0;
  const elevation = entity.number(38);
  const { codes, values } = entity.pairs;
  const points = [];
  let pendingX = null;
  for (let i = entity.start + 1; i < entity.end; i++) {
    if (codes[i] === 10) {
      const x = Number.parseFloat(values[i]);
      pendingX = Number.isFinite(x) ? x : null;
    } else if (codes[i] === 20 && pendingX !== null) {
      const y = Number.parseFloat(values[i]);
      if (Number.isFinite(y)) points.push(pendingX, y, elevation);
      pendingX = null;
    }
  }
  out.setColour(entity.colour(POLYLINE_COLOUR));
  joinPoints(points, closed, out);
}

/** A POLYLINE and its VERTEX records up to SEQEND; returns the index of the next record. */
function addPolyline(entity, out) {
  const flags = Math.round(entity.number(70));
  const closed = (flags & 1) !== 0;
  const polyface = (flags & 64) !== 0;
  const lineColour = entity.colour(POLYLINE_COLOUR);
  const faceColour = entity.colour(FACE_COLOUR);
  const { pairs } = entity;
  const vertex = new RecordCursor(pairs, entity.layerColours);
  const positions = [];
  const faceCorners = []; // per face: its corner count, then its corners
  const corners = [0, 0, 0, 0];
  let i = entity.end;
  while (i < pairs.count) {
    const type = pairs.values[i].toUpperCase();
    i = vertex.at(i).end;
    if (type === 'SEQEND') break;
    if (type !== 'VERTEX') continue;
    const vertexFlags = Math.round(vertex.number(70));
    let cornerCount = 0;
    for (let code = 71; code <= 74; code++) {
      const value = Math.abs(Math.round(vertex.number(code)));
      if (value > 0) corners[cornerCount++] = value - 1;
    }
    if (polyface && (vertexFlags & 128) !== 0 && (vertexFlags & 64) === 0 && cornerCount >= 3) {
      faceCorners.push(cornerCount);
      for (let k = 0; k < cornerCount; k++) faceCorners.push(corners[k]);
    } else {
      positions.push(vertex.number(10), vertex.number(20), vertex.number(30));
    }
  }
  const positionCount = positions.length / 3;
  if (faceCorners.length > 0) {
    out.setColour(faceColour);
    for (let f = 0; f < faceCorners.length; f += faceCorners[f] + 1) {
      const n = faceCorners[f];
      for (let k = 1; k + 1 < n; k++) {
        const a = faceCorners[f + 1], b = faceCorners[f + 1 + k], c = faceCorners[f + 2 + k];
        if (a >= positionCount || b >= positionCount || c >= positionCount) continue;
        out.triangle(
          positions[3 * a], positions[3 * a + 1], positions[3 * a + 2],
          positions[3 * b], positions[3 * b + 1], positions[3 * b + 2],
          positions[3 * c], positions[3 * c + 1], positions[3 * c + 2],
        );
      }
    }
  } else {
    out.setColour(lineColour);
    joinPoints(positions, closed, out);
  }
  return i;
}

/**
 * A SPLINE as a polyline: its B-spline (degree 71, knots 40, control points 10/20/30, weights
 * 41) sampled evenly in its parameter, or its fit points 11/21/31 when it has no usable knots.
 */
function addSpline(entity, out) {
  const { codes, values } = entity.pairs;
  const knots = [];
  const weights = [];
  const control = [];
  const fit = [];
  for (let i = entity.start + 1; i < entity.end; i++) {
    const value = Number.parseFloat(values[i]);
    const code = codes[i];
    if (code === 40) knots.push(value);
    else if (code === 41) weights.push(value);
    else if (code === 10 || code === 20 || code === 30) control.push([code, value]);
    else if (code === 11 || code === 21 || code === 31) fit.push([code, value]);
  }
  const pointsOf = (list, xCode) => {
    const points = [];
    for (const [code, value] of list) {
      if (code === xCode) points.push(value, 0, 0);
      else if (points.length > 0) points[points.length - (code === xCode + 10 ? 2 : 1)] = value;
    }
    return points;
  };
  const degree = Math.round(entity.number(71, 3));
  const cps = pointsOf(control, 10);
  const n = cps.length / 3;
  const closed = (Math.round(entity.number(70)) & 1) !== 0;
  out.setColour(entity.colour(POLYLINE_COLOUR));
  if (!(degree >= 1 && n > degree && knots.length === n + degree + 1 && knots.every(Number.isFinite))) {
    const fitPoints = pointsOf(fit, 11);
    joinPoints(fitPoints.length >= 6 ? fitPoints : cps, closed, out);
    return;
  }
  const w = weights.length === n ? weights : null;
  const from = knots[degree];
  const to = knots[n];
  const samples = Math.min(2048, Math.max(8, n * 8));
  const points = [];
  const d = new Float64Array(4 * (degree + 1));
  for (let s = 0; s <= samples; s++) {
    const t = from + ((to - from) * s) / samples;
    let k = degree;
    while (k < n - 1 && t >= knots[k + 1]) k++;
    for (let j = 0; j <= degree; j++) {
      const c = k - degree + j;
      const weight = w ? w[c] : 1;
      d.set([cps[3 * c] * weight, cps[3 * c + 1] * weight, cps[3 * c + 2] * weight, weight], 4 * j);
    }
    for (let r = 1; r <= degree; r++) {
      for (let j = degree; j >= r; j--) {
        const i = k - degree + j;
        const span = knots[i + degree - r + 1] - knots[i];
        const a = span > 0 ? (t - knots[i]) / span : 0;
        for (let q = 0; q < 4; q++) d[4 * j + q] = (1 - a) * d[4 * (j - 1) + q] + a * d[4 * j + q];
      }
    }
    const h = d[4 * degree + 3] || 1;
    points.push(d[4 * degree] / h, d[4 * degree + 1] / h, d[4 * degree + 2] / h);
  }
  joinPoints(points, false, out);
}

const MAX_BLOCK_DEPTH = 16;

/** Blocks of the BLOCKS section by upper-cased name: base point and first record of the body. */
function readBlocks(pairs) {
  const { codes, values, count } = pairs;
  const blocks = new Map();
  let i = 0;
  while (i < count && !(codes[i] === 2 && values[i].toUpperCase() === 'BLOCKS')) i++;
  const record = new RecordCursor(pairs, new Map());
  for (i += 1; i < count; i++) {
    if (codes[i] !== 0) continue;
    const type = values[i].toUpperCase();
    if (type === 'ENDSEC') break;
    if (type !== 'BLOCK') continue;
    record.at(i);
    const name = record.text(2) ?? record.text(3);
    if (name !== null) {
      blocks.set(name.toUpperCase(), {
        start: record.end, base: [record.number(10), record.number(20), record.number(30)],
      });
    }
    i = record.end - 1;
  }
  return blocks;
}

/** Row-major 3×4 product a·b of two affine maps (null is the identity). */
function compose(a, b) {
  if (!a) return b;
  const out = new Float64Array(12);
  for (let r = 0; r < 3; r++) {
    for (let c = 0; c < 4; c++) {
      out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] + (c === 3 ? a[4 * r + 3] : 0);
    }
  }
  return out;
}

/**
 * An INSERT draws its block's records moved by −base, scaled (41, 42, 43), turned about Z by
 * its rotation (50) and moved to its insertion point (10, 20, 30), once per cell of its
 * column × row grid (70, 71 with spacings 44, 45).
 */
function addInsert(entity, ctx, depth) {
  const name = entity.text(2);
  const block = name !== null ? ctx.blocks.get(name.toUpperCase()) : undefined;
  if (!block || depth >= MAX_BLOCK_DEPTH) return;
  const sx = entity.number(41, 1), sy = entity.number(42, 1), sz = entity.number(43, 1);
  const angle = entity.number(50) * DEGREE;
  const cos = Math.cos(angle), sin = Math.sin(angle);
  const columns = Math.min(256, Math.max(1, Math.round(entity.number(70, 1))));
  const rows = Math.min(256, Math.max(1, Math.round(entity.number(71, 1))));
  const columnStep = entity.number(44), rowStep = entity.number(45);
  const [bx, by, bz] = block.base;
  const colour = entity.colour(LINE_COLOUR);
  const outer = ctx.out.transform;
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) {
      const gx = column * columnStep, gy = row * rowStep;
      const tx = entity.number(10) + cos * gx - sin * gy;
      const ty = entity.number(20) + sin * gx + cos * gy;
      const local = Float64Array.of(
        cos * sx, -sin * sy, 0, tx - (cos * sx * bx - sin * sy * by),
        sin * sx, cos * sy, 0, ty - (sin * sx * bx + cos * sy * by),
        0, 0, sz, entity.number(30) - sz * bz,
      );
      ctx.out.transform = compose(outer, local);
      drawRecords(ctx, block.start, depth + 1, colour);
    }
  }
  ctx.out.transform = outer;
}

/** Draws the records from `start` up to ENDSEC or ENDBLK. */
function drawRecords(ctx, start, depth, blockColour) {
  const { pairs, layerColours, out } = ctx;
  const { values, count } = pairs;
  const entity = new RecordCursor(pairs, layerColours, blockColour);
  let i = start;
  while (i < count) {
    const type = values[i].toUpperCase();
    if (type === 'ENDSEC' || type === 'ENDBLK') break;
    i = entity.at(i).end;
    if (type === 'LINE') addLine(entity, out);
    else if (type === '3DFACE') addFace(entity, out);
    else if (type === 'CIRCLE' || type === 'ARC') addArc(entity, type === 'ARC', out);
    else if (type === 'LWPOLYLINE') addLwPolyline(entity, out);
    else if (type === 'POLYLINE') i = addPolyline(entity, out);
    else if (type === 'SPLINE') addSpline(entity, out);
    else if (type === 'INSERT') addInsert(entity, ctx, depth);
  }
}

function readEntities(pairs, layerColours, out) {
  const { codes, values, count } = pairs;
  let i = 0;
  while (i < count && !(codes[i] === 2 && values[i].toUpperCase() === 'ENTITIES')) i++;
  i += 1;
  while (i < count && codes[i] !== 0) i++;
  drawRecords({ pairs, layerColours, out, blocks: readBlocks(pairs) }, i, 0, null);
}

/** Group pairs of a drawing given as text, or as bytes of a text or binary DXF. */
function pairsOf(input) {
  if (typeof input === 'string') return readPairs(input);
  if (input instanceof ArrayBuffer || ArrayBuffer.isView(input)) {
    return isBinaryDxf(input) ? readBinaryPairs(input) : readPairs(decodeText(input));
  }
  return readPairs(String(input));
}

/**
 * Parses a DXF drawing (its text, or the bytes of a text or binary file) into a group holding
 * the surface mesh and the line set; the group carries the drawing's unit in
 * `userData.__sourceUnit`.
 */
export function parseDxf(input, name = 'DXF Drawing') {
  const pairs = pairsOf(input);
  const { unit, layerColours } = readHeaderAndLayers(pairs);
  const out = new DrawingBuilder();
  readEntities(pairs, layerColours, out);
  if (out.triangles.length === 0 && out.segments.length === 0) throw new UserFacingError(DXF_EMPTY_MESSAGE);

  const group = new Group();
  group.name = name;
  if (out.triangles.length > 0) {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new Float32BufferAttribute(out.triangles.toArray(), 3));
    geometry.setAttribute('color', new Float32BufferAttribute(out.triangleColours.toArray(), 3));
    applyCreaseNormals(geometry, CREASE_ANGLE_DEG);
    const material = new MeshStandardMaterial({
      color: 0xffffff, vertexColors: true, roughness: 0.42, metalness: 0.16, side: DoubleSide,
    });
    const mesh = new Mesh(geometry, material);
    mesh.name = 'DXF Поверхности (3DFACE)';
    mesh.castShadow = true;
    mesh.receiveShadow = true;
    group.add(mesh);
  }
  if (out.segments.length > 0) {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new Float32BufferAttribute(out.segments.toArray(), 3));
    geometry.setAttribute('color', new Float32BufferAttribute(out.segmentColours.toArray(), 3));
    const lines = new LineSegments(geometry, new LineBasicMaterial({ vertexColors: true }));
    lines.name = 'DXF Чертёж / Каркас';
    group.add(lines);
  }
  group.userData.__sourceUnit = unit;
  return group;
}
