// G-code as a toolpath: extruding moves as coloured segments split into layers, travel moves
// as a faint hidden set, and a layer controller for scrubbing through the print. A program
// without any E word (CNC, laser, plotter) shows its G1/G2/G3 moves as the working path.
import { BufferGeometry, Color, Float32BufferAttribute, Group, LineBasicMaterial, LineSegments } from 'three';
import { GrowableArray } from './growable-array.js';
import { LineCursor, leadingNumber } from './text-scan.js';
import { createLayerController } from './gcode-layer-view.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const GCODE_EMPTY_MESSAGE = 'G-Code файл не содержит траекторий движения (G0/G1).';
export const EXTRUSION_NAME = 'Траектория экструзии (G1)';
export const TRAVEL_NAME = 'Холостые перемещения (G0)';

const LAYER_STEP = 0.025;
const EXTRUDE_EPSILON = 1e-6;
const ARC_EPSILON = 1e-5;
const ARC_PIECE_LENGTH = 0.5;
const ARC_MIN_PIECES = 4;
const ARC_MAX_PIECES = 72;
const TWO_PI = Math.PI * 2;

/** Linear colours of the 20 layers of one gradient period. */
const LAYER_COLOURS = (() => {
  const stops = [new Color(0x38bdf8), new Color(0x34d399), new Color(0xfbbf24)];
  const colours = new Float32Array(20 * 3);
  const colour = new Color();
  for (let n = 0; n < 20; n++) {
    const t = n / 20;
    if (t < 0.5) colour.copy(stops[0]).lerp(stops[1], 2 * t);
    else colour.copy(stops[1]).lerp(stops[2], 2 * (t - 0.5));
    colours.set([colour.r, colour.g, colour.b], 3 * n);
  }
  return colours;
})();

/** Offset of layer n's colour in the gradient table: the gradient repeats every 20 layers. */
function layerColourOffset(layer) {
  return 3 * (layer % 20);
}

const isLetter = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
const isBlank = (c) => c === 32 || c === 9 || c === 11 || c === 12 || c === 13;
const isNumberStart = (c) => (c >= 48 && c <= 57) || c === 46 || c === 43 || c === 45;

/** The words of one line: upper-case letter codes and their numbers, in reusable arrays. */
class WordReader {
  constructor() {
    this.letters = new Uint8Array(64);
    this.numbers = new Float64Array(64);
    this.count = 0;
  }

  /** Reads the words of `text`, whose comments have already been blanked. */
  read(text) {
    this.count = 0;
    const end = text.length;
    let i = 0;
    while (i < end) {
      const c = text.charCodeAt(i);
      if (!isLetter(c)) {
        i++;
        continue;
      }
      let j = i + 1;
      while (j < end && isBlank(text.charCodeAt(j))) j++;
      if (j >= end || !isNumberStart(text.charCodeAt(j))) {
        i++;
        continue;
      }
      let k = j;
      if (text.charCodeAt(k) === 43 || text.charCodeAt(k) === 45) k++;
      const digitsStart = k;
      while (k < end && text.charCodeAt(k) >= 48 && text.charCodeAt(k) <= 57) k++;
      const intDigits = k - digitsStart;
      let fracDigits = 0;
      if (k < end && text.charCodeAt(k) === 46) {
        const fracStart = k + 1;
        let m = fracStart;
        while (m < end && text.charCodeAt(m) >= 48 && text.charCodeAt(m) <= 57) m++;
        fracDigits = m - fracStart;
        if (intDigits > 0 || fracDigits > 0) k = m;
      }
      if (intDigits === 0 && fracDigits === 0) {
        i++;
        continue;
      }
      const value = leadingNumber(text, j, k);
      if (Number.isFinite(value)) this.add(c & ~32, value);
      i = k;
    }
    return this.count;
  }

  add(letter, value) {
    if (this.count === this.letters.length) {
      const letters = new Uint8Array(this.count * 2);
      const numbers = new Float64Array(this.count * 2);
      letters.set(this.letters);
      numbers.set(this.numbers);
      this.letters = letters;
      this.numbers = numbers;
    }
    this.letters[this.count] = letter;
    this.numbers[this.count] = value;
    this.count += 1;
  }
}

const G = 71, M = 77, X = 88, Y = 89, Z = 90, E = 69, I = 73, J = 74, R = 82;

/** The part of a line that holds words: before ";", parenthesised comments blanked, trimmed. */
function codePart(line) {
  const semicolon = line.indexOf(';');
  let code = semicolon >= 0 ? line.slice(0, semicolon) : line;
  if (code.indexOf('(') >= 0) code = code.replace(/\([^)]*\)/g, ' ');
  return code.trim();
}

/** Parser state, output lists and the layer table while reading. */
class Toolpath {
  /** `cutting`: every G1/G2/G3 move is a working move, as in a program without extrusion. */
  constructor(cutting = false) {
    this.cutting = cutting;
    this.sawE = false; // a motion command carried an E word
    this.unit = null; // the first G20 (inches) or G21 (millimetres) met
    this.absolute = true;
    this.absoluteExtrusion = true;
    this.x = 0; this.y = 0; this.z = 0; this.e = 0;
    this.extrusion = new GrowableArray(Float32Array, 4096);
    this.extrusionColours = new GrowableArray(Float32Array, 4096);
    this.travel = new GrowableArray(Float32Array, 4096);
    this.layerExtrusionStart = [0];
    this.layerExtrusionEnd = [0];
    this.layerTravelStart = [0];
    this.layerTravelEnd = [0];
    this.layerZ = [0];
    this.centre = { x: 0, y: 0, r: 0 }; // arc centre of the current move
  }

  get extrusionPoints() { return this.extrusion.length / 3; }

  get travelPoints() { return this.travel.length / 3; }

  get currentLayer() { return this.layerZ.length - 1; }

  layerCheck(z) {
    const layer = this.currentLayer;
    const holdsExtrusion = this.extrusionPoints - this.layerExtrusionStart[layer] > 0;
    if (Math.abs(z - this.layerZ[layer]) > LAYER_STEP && holdsExtrusion) {
      this.closeLayer();
      this.layerExtrusionStart.push(this.extrusionPoints);
      this.layerTravelStart.push(this.travelPoints);
      this.layerExtrusionEnd.push(this.extrusionPoints);
      this.layerTravelEnd.push(this.travelPoints);
      this.layerZ.push(z);
    } else if (this.extrusionPoints === 0 && layer === 0) {
      this.layerZ[0] = z;
    }
  }

  closeLayer() {
    const layer = this.currentLayer;
    this.layerExtrusionEnd[layer] = this.extrusionPoints;
    this.layerTravelEnd[layer] = this.travelPoints;
  }

  segment(extruding, x1, y1, z1, x2, y2, z2) {
    if (extruding) {
      this.extrusion.push3(x1, y1, z1);
      this.extrusion.push3(x2, y2, z2);
      const offset = layerColourOffset(this.currentLayer);
      const r = LAYER_COLOURS[offset], g = LAYER_COLOURS[offset + 1], b = LAYER_COLOURS[offset + 2];
      this.extrusionColours.push3(r, g, b);
      this.extrusionColours.push3(r, g, b);
    } else if (this.extrusion.length > 0) {
      this.travel.push3(x1, y1, z1);
      this.travel.push3(x2, y2, z2);
    }
  }
}

/**
 * Centre of an R-form arc into `centre` ({ x, y, r }); false when no circle of that radius
 * joins the two ends (the move is then drawn straight).
 */
function radiusArcCentre(centre, x0, y0, x1, y1, radius, clockwise) {
  const r = Math.abs(radius);
  if (!(r > EXTRUDE_EPSILON)) return false;
  const dx = x1 - x0;
  const dy = y1 - y0;
  const c = Math.hypot(dx, dy);
  if (!(c > EXTRUDE_EPSILON && c <= 2 * r + 1e-4)) return false;
  const offset = Math.sqrt(Math.max(0, r * r - (c / 2) * (c / 2)));
  let sign = clockwise ? -1 : 1;
  if (radius < 0) sign = -sign;
  centre.x = (x0 + x1) / 2 + (-dy / c) * offset * sign;
  centre.y = (y0 + y1) / 2 + (dx / c) * offset * sign;
  centre.r = r;
  return true;
}

function drawArc(path, extruding, clockwise, cx, cy, radius, tx, ty, tz) {
  const start = Math.atan2(path.y - cy, path.x - cx);
  let sweep = Math.atan2(ty - cy, tx - cx) - start;
  if (Math.hypot(tx - path.x, ty - path.y) < ARC_EPSILON) sweep = clockwise ? -TWO_PI : TWO_PI;
  else if (clockwise && sweep > 0) sweep -= TWO_PI;
  else if (!clockwise && sweep < 0) sweep += TWO_PI;
  const pieces = Math.min(ARC_MAX_PIECES, Math.max(ARC_MIN_PIECES, Math.ceil((Math.abs(sweep) * radius) / ARC_PIECE_LENGTH)));
  if (extruding) path.layerCheck(tz);
  let px = path.x, py = path.y, pz = path.z;
  for (let k = 1; k <= pieces; k++) {
    const angle = start + (sweep * k) / pieces;
    const x = k === pieces ? tx : cx + radius * Math.cos(angle);
    const y = k === pieces ? ty : cy + radius * Math.sin(angle);
    const z = path.z + ((tz - path.z) * k) / pieces;
    path.segment(extruding, px, py, pz, x, y, z);
    px = x; py = y; pz = z;
  }
}

function runLine(path, words) {
  const { letters, numbers, count } = words;
  let command = -1;
  let commandLetter = 0;
  for (let w = 0; w < count; w++) {
    if (letters[w] === G || letters[w] === M) {
      commandLetter = letters[w];
      command = Math.round(numbers[w]);
      break;
    }
  }
  if (commandLetter === 0) return;
  if (commandLetter === M) {
    if (command === 82) path.absoluteExtrusion = true;
    else if (command === 83) path.absoluteExtrusion = false;
    return;
  }
  if (command === 20 || command === 21) {
    path.unit ??= command === 20 ? 'in' : 'mm';
    return;
  }
  if (command === 90) { path.absolute = true; return; }
  if (command === 91) { path.absolute = false; return; }
  if (command === 92) {
    for (let w = 0; w < count; w++) {
      if (letters[w] === X) path.x = numbers[w];
      else if (letters[w] === Y) path.y = numbers[w];
      else if (letters[w] === Z) path.z = numbers[w];
      else if (letters[w] === E) path.e = numbers[w];
    }
    return;
  }
  if (command < 0 || command > 3) return;

  let tx = path.x, ty = path.y, tz = path.z, te = path.e;
  let hasCoordinates = false, hasE = false, eDelta = 0;
  let hasCentre = false, ci = 0, cj = 0, radius = Number.NaN;
  for (let w = 0; w < count; w++) {
    const value = numbers[w];
    switch (letters[w]) {
      case X: tx = path.absolute ? value : path.x + value; hasCoordinates = true; break;
      case Y: ty = path.absolute ? value : path.y + value; hasCoordinates = true; break;
      case Z: tz = path.absolute ? value : path.z + value; hasCoordinates = true; break;
      case E:
        hasE = true;
        eDelta = path.absoluteExtrusion ? value - path.e : value;
        te = path.absoluteExtrusion ? value : path.e + value;
        break;
      case I: ci = value; hasCentre = true; break;
      case J: cj = value; hasCentre = true; break;
      case R: radius = value; break;
      default: break;
    }
  }
  if (hasE) path.sawE = true;
  const extruding = path.cutting ? command !== 0 : hasE && eDelta > EXTRUDE_EPSILON && command !== 0;
  let drawn = false;
  if ((command === 2 || command === 3) && (hasCentre || Number.isFinite(radius))) {
    const clockwise = command === 2;
    const { centre } = path;
    let formed = true;
    if (hasCentre) {
      centre.x = path.x + ci;
      centre.y = path.y + cj;
      centre.r = Math.hypot(ci, cj);
    } else {
      formed = radiusArcCentre(centre, path.x, path.y, tx, ty, radius, clockwise);
    }
    if (formed && centre.r > ARC_EPSILON) {
      drawArc(path, extruding, clockwise, centre.x, centre.y, centre.r, tx, ty, tz);
      drawn = true;
    }
  }
  if (!drawn && hasCoordinates && (tx !== path.x || ty !== path.y || tz !== path.z)) {
    if (extruding) path.layerCheck(tz);
    path.segment(extruding, path.x, path.y, path.z, tx, ty, tz);
  }
  path.x = tx; path.y = ty; path.z = tz; path.e = te;
}

function readToolpath(source, cutting) {
  const lines = new LineCursor(source);
  const words = new WordReader();
  const path = new Toolpath(cutting);
  while (lines.next()) {
    const line = source.slice(lines.start, lines.end).trim();
    if (!line || line.charCodeAt(0) === 59) continue;
    const code = codePart(line);
    if (!code || words.read(code) === 0) continue;
    runLine(path, words);
  }
  path.closeLayer();
  return path;
}

/**
 * Parses G-code text into the toolpath group with its layer controller. The group's user data
 * carries `__sourceUnit` ('in' after G20, 'mm' after G21) when the program names its unit.
 */
export function parseGcode(text, name = 'toolpath.gcode') {
  const source = String(text);
  let path = readToolpath(source, false);
  if (path.extrusion.length === 0 && !path.sawE) path = readToolpath(source, true);
  if (path.extrusion.length === 0 && path.travel.length === 0) throw new UserFacingError(GCODE_EMPTY_MESSAGE);

  const group = new Group();
  group.name = name;
  let extrusionSet = null;
  let travelSet = null;
  if (path.extrusion.length > 0) {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new Float32BufferAttribute(path.extrusion.toArray(), 3));
    geometry.setAttribute('color', new Float32BufferAttribute(path.extrusionColours.toArray(), 3));
    extrusionSet = new LineSegments(geometry, new LineBasicMaterial({ vertexColors: true }));
    extrusionSet.name = EXTRUSION_NAME;
    group.add(extrusionSet);
  }
  if (path.travel.length > 0) {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new Float32BufferAttribute(path.travel.toArray(), 3));
    travelSet = new LineSegments(geometry, new LineBasicMaterial({ color: 0xf43f5e, transparent: true, opacity: 0.25 }));
    travelSet.name = TRAVEL_NAME;
    travelSet.visible = false;
    group.add(travelSet);
  }
  if (path.unit) group.userData.__sourceUnit = path.unit;
  group.userData.__gcodeController = createLayerController({
    layerZ: path.layerZ,
    extrusionStart: path.layerExtrusionStart,
    extrusionEnd: path.layerExtrusionEnd,
    travelStart: path.layerTravelStart,
    travelEnd: path.layerTravelEnd,
    extrusionSet,
    travelSet,
  });
  return group;
}
