// The arithmetic and texts of measurements that need no scene: the circle through three
// points, the points of a ring, the floating label of a record, and the checks that turn a
// stored (untrusted) record into one that can be shown.
import { formatLength } from '../base/formatters.js';
import { unitFactor } from '../base/units.js';

export const MEASURE_KINDS = Object.freeze(['distance', 'angle', 'circle', 'thickness', 'feature']);
const FEATURE_TYPES = Object.freeze(['hole', 'cylinder', 'plane', 'curved']);
const RING_SEGMENTS = 64;
const NO_VALUE = '—';

const sub = (p, q) => [p[0] - q[0], p[1] - q[1], p[2] - q[2]];
const dot = (p, q) => p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
const cross = (p, q) => [p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]];
const scale = (p, s) => [p[0] * s, p[1] * s, p[2] * s];
const add = (p, q) => [p[0] + q[0], p[1] + q[1], p[2] + q[2]];
const normalize = (p) => scale(p, 1 / Math.hypot(...p));

/** Three finite numbers. */
export const isPoint3 = (p) => Array.isArray(p) && p.length === 3 && p.every(Number.isFinite);

/**
 * The circle through three points given as [x, y, z]: { center, radius, diameter, normal }, or
 * null when two points coincide or the three are (nearly) collinear. The centre is the
 * circumcentre a + (|u|²(v×w) + |v|²(w×u)) / (2|w|²) with u = b − a, v = c − a, w = u × v.
 */
export function circleFromThreePoints(a, b, c) {
  const u = sub(b, a);
  const v = sub(c, a);
  const uu = dot(u, u);
  const vv = dot(v, v);
  if (uu <= 1e-24 || vv <= 1e-24) return null;
  const w = cross(u, v);
  const ww = dot(w, w);
  if (ww < 1e-8 * uu * vv) return null;
  const offset = scale(add(scale(cross(v, w), uu), scale(cross(w, u), vv)), 1 / (2 * ww));
  const radius = Math.hypot(...offset);
  return { center: add(a, offset), radius, diameter: 2 * radius, normal: normalize(w) };
}

/** The 64 points of a ring of `radius` about `axis` through `center` (all [x, y, z]). */
export function ringPoints(center, axis, radius) {
  const n = normalize(axis);
  const reference = Math.abs(n[1]) < 0.9 ? [0, 1, 0] : [1, 0, 0];
  const e1 = normalize(cross(n, reference));
  const e2 = normalize(cross(n, e1));
  const points = [];
  for (let k = 0; k < RING_SEGMENTS; k += 1) {
    const phi = (2 * Math.PI * k) / RING_SEGMENTS;
    points.push(add(center, add(scale(e1, radius * Math.cos(phi)), scale(e2, radius * Math.sin(phi)))));
  }
  return points;
}

const known = (value) => Number.isFinite(value);

/** The text of a measurement's floating label in the display unit. */
export function formatMeasurementPill(m, displayUnit, sourceUnit) {
  const length = (value) => formatLength(value, displayUnit, sourceUnit);
  switch (m?.kind) {
    case 'distance': return length(m.distance);
    case 'angle': return `∠ ${Number(m.angleDeg).toFixed(1)}°`;
    case 'circle': return `Ø ${length(m.diameter)}`;
    case 'thickness': return `Толщ. ${length(m.thickness)}`;
    case 'feature': return featurePill(m, length, sourceUnit);
    default: return NO_VALUE;
  }
}

function featurePill(m, length, sourceUnit) {
  if ((m.featureType === 'hole' || m.featureType === 'cylinder') && known(m.diameter)) {
    const head = `${m.featureType === 'hole' ? 'Отв. Ø' : 'Цил. Ø'} ${length(m.diameter)}`;
    return known(m.depth) ? `${head} · h ${length(m.depth)}` : head;
  }
  if (m.featureType === 'plane' && known(m.parallelDist)) return `Грань · ${length(m.parallelDist)}`;
  if (known(m.area)) {
    const mm = unitFactor(sourceUnit);
    const a = m.area * mm * mm;
    return a >= 1000 ? `Грань S=${(a / 100).toFixed(1)} см²` : `Грань S=${a.toFixed(1)} мм²`;
  }
  return 'Элемент CAD';
}

const NUMBER_FIELDS = ['distance', 'dx', 'dy', 'dz', 'angleDeg', 'surfaceAngleDeg', 'diameter', 'radius',
  'thickness', 'area', 'depth', 'parallelDist'];

/**
 * A copy of a stored measurement with only the fields that may be shown, or null when it cannot
 * be: an unknown kind, a label point that is not three finite numbers, or end points that are
 * present but not three finite numbers.
 */
export function sanitizeMeasurement(record) {
  if (!record || typeof record !== 'object' || !MEASURE_KINDS.includes(record.kind)) return null;
  if (!isPoint3(record.labelPoint)) return null;
  const out = { kind: record.kind, labelPoint: record.labelPoint.slice() };
  for (const key of ['p1', 'p2']) {
    if (record[key] === undefined) continue;
    if (!isPoint3(record[key])) return null;
    out[key] = record[key].slice();
  }
  for (const key of NUMBER_FIELDS) if (Number.isFinite(record[key])) out[key] = record[key];
  if (record.kind === 'feature') {
    out.featureType = FEATURE_TYPES.includes(record.featureType) ? record.featureType : 'curved';
    if (typeof record.axisLabel === 'string') out.axisLabel = record.axisLabel;
  }
  return out;
}
