// Plain-text point clouds (XYZ, PTS): X Y Z, optionally with R G B or intensity and R G B.
import { BufferGeometry, Float32BufferAttribute, Group, Points, PointsMaterial } from 'three';
import { GrowableArray } from './growable-array.js';
import { BLANKS_COMMAS_SEMICOLONS, LineCursor, NumberReader } from './text-scan.js';
import { colourScale } from './colour-range.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const POINT_CLOUD_EMPTY_MESSAGE = 'Файл не содержит валидных 3D-точек.';

const isBlank = (c) => c === 32 || c === 9 || c === 11 || c === 12 || c === 13 || c === 0xa0 || c === 0xfeff;

/** True when the line is empty or a "#" or "//" comment. */
function isSkipped(text, start, end) {
  let i = start;
  while (i < end && isBlank(text.charCodeAt(i))) i++;
  if (i === end) return true;
  const c = text.charCodeAt(i);
  return c === 35 || (c === 47 && i + 1 < end && text.charCodeAt(i + 1) === 47);
}

/**
 * Parses an XYZ or PTS text into a group holding one point set. Colours are shown only when
 * every point has a valid one; whether they are 0–1 or 0–255 is decided once for the file.
 */
export function parsePointCloud(text, name = 'Point Cloud') {
  const source = String(text);
  const lines = new LineCursor(source);
  const numbers = new NumberReader(BLANKS_COMMAS_SEMICOLONS);
  const positions = new GrowableArray(Float32Array);
  const colours = new GrowableArray(Float32Array);
  let invalidColour = false;
  let colourMax = 0;
  let points = 0;
  while (lines.next()) {
    if (isSkipped(source, lines.start, lines.end)) continue;
    const count = numbers.read(source, lines.start, lines.end);
    const v = numbers.values;
    if (count < 3 || !Number.isFinite(v[0]) || !Number.isFinite(v[1]) || !Number.isFinite(v[2])) continue;
    positions.push3(v[0], v[1], v[2]);
    points += 1;
    let first = -1;
    if (count >= 7 && Number.isFinite(v[4]) && Number.isFinite(v[5]) && Number.isFinite(v[6])) first = 4;
    else if (count >= 6 && Number.isFinite(v[3]) && Number.isFinite(v[4]) && Number.isFinite(v[5])) first = 3;
    if (first < 0) continue;
    const r = v[first], g = v[first + 1], b = v[first + 2];
    if (r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255) {
      invalidColour = true;
      continue;
    }
    colours.push3(r, g, b);
    colourMax = Math.max(colourMax, r, g, b);
  }
  if (points === 0) throw new UserFacingError(POINT_CLOUD_EMPTY_MESSAGE);

  const useColours = !invalidColour && colours.length > 0 && colours.length === positions.length;
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(positions.toArray(), 3));
  if (useColours) {
    const scale = colourScale(colourMax);
    const values = colours.toArray();
    if (scale !== 1) for (let i = 0; i < values.length; i++) values[i] *= scale;
    geometry.setAttribute('color', new Float32BufferAttribute(values, 3));
  }
  const material = new PointsMaterial({
    size: 2.5, sizeAttenuation: false, vertexColors: useColours, color: useColours ? 0xffffff : 0x5ec8ff,
  });
  const cloud = new Points(geometry, material);
  cloud.name = name;
  const group = new Group();
  group.name = name;
  group.add(cloud);
  return group;
}
