// Texts of the statistics cards, the watertightness badge and the status bar's geometry
// summary, from a `ModelStats` record (or null without a model).
import { formatArea, formatInteger, formatLength, formatMass, formatVolume } from '../base/formatters.js';

export const DEFAULT_DENSITY = 1.24;
export const DEFAULT_INFILL = 1;
export const COMPUTING_TEXT = 'Расчёт…';
const NO_VALUE = '—';

export const STAT_IDS = Object.freeze([
  'stat-dx', 'stat-dy', 'stat-dz', 'stat-diag', 'stat-area', 'stat-vol', 'stat-mass',
  'stat-tris', 'stat-verts', 'stat-meshes', 'stat-mats', 'stat-loader',
]);

function positiveOr(value, fallback) {
  const n = Number.parseFloat(value);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

/** Density in g/cm³ from the material select's value; unreadable → 1.24. */
export const readDensity = (value) => positiveOr(value, DEFAULT_DENSITY);
/** Infill fraction from the infill select's value; unreadable → 1. */
export const readInfill = (value) => positiveOr(value, DEFAULT_INFILL);

/** { kind: 'neutral' | 'ok' | 'warn', text }: the first matching row wins. */
export function manifoldBadge(stats) {
  if (!stats) return { kind: 'neutral', text: 'Нет модели' };
  if (stats.triangles === 0 && stats.points > 0) return { kind: 'neutral', text: `Облако точек (${stats.points})` };
  if (stats.triangles === 0 && stats.lines > 0) return { kind: 'neutral', text: `Траектория / Линии (${stats.lines})` };
  if (stats.topologySkipped) return { kind: 'neutral', text: 'Высокополигональный меш (>250k полиг.)' };
  if (stats.isWatertight === true) return { kind: 'ok', text: '✓ Герметичное тело (Watertight / Manifold)' };
  if (stats.isWatertight === false) {
    const parts = [];
    if (stats.openEdges > 0) parts.push(`откр. рёбер: ${stats.openEdges}`);
    if (stats.nonManifoldEdges > 0) parts.push(`неманифолд.: ${stats.nonManifoldEdges}`);
    // A shell whose every triangle was skipped has no edge to name.
    const detail = parts.length ? ` (${parts.join(', ')})` : '';
    return { kind: 'warn', text: `⚠ Негерметичная оболочка${detail}` };
  }
  return { kind: 'neutral', text: 'Геометрия загружена' };
}

/**
 * Text per card element id. view: { displayUnit, sourceUnit, loaderName, density, infill }.
 */
export function statsCardTexts(stats, { displayUnit, sourceUnit, loaderName, density, infill }) {
  if (!stats) return Object.fromEntries(STAT_IDS.map((id) => [id, NO_VALUE]));
  const length = (v) => formatLength(v, displayUnit, sourceUnit);
  const hasSolid = stats.triangles > 0 && stats.volume > 0;
  const computed = (text) => (stats.statsComputing ? COMPUTING_TEXT : text);
  let triangles = '0';
  if (stats.triangles > 0) triangles = formatInteger(stats.triangles);
  else if (stats.points > 0) triangles = `${formatInteger(stats.points)} тчк`;
  return {
    'stat-dx': length(stats.sizeX),
    'stat-dy': length(stats.sizeY),
    'stat-dz': length(stats.sizeZ),
    'stat-diag': length(stats.diagonal),
    'stat-area': computed(stats.triangles > 0 ? formatArea(stats.surfaceArea, displayUnit, sourceUnit) : NO_VALUE),
    'stat-vol': computed(hasSolid ? formatVolume(stats.volume, displayUnit, sourceUnit) : NO_VALUE),
    'stat-mass': computed(hasSolid ? formatMass(stats.volume, sourceUnit, density, infill) : NO_VALUE),
    'stat-tris': triangles,
    'stat-verts': formatInteger(stats.vertices),
    'stat-meshes': formatInteger(stats.meshes),
    'stat-mats': `${stats.materials} / ${stats.textures}`,
    'stat-loader': loaderName ?? NO_VALUE,
  };
}

/** The status bar's geometry text; empty without a model. */
export function statusGeoText(stats, { displayUnit, sourceUnit }) {
  if (!stats) return '';
  const length = (v) => formatLength(v, displayUnit, sourceUnit);
  return `${formatInteger(stats.triangles)} треуг. • ${formatInteger(stats.vertices)} верш. • ` +
    `${length(stats.sizeX)} × ${length(stats.sizeY)} × ${length(stats.sizeZ)}`;
}
