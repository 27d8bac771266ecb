// Text forms of every length, area, volume, mass, byte size and count the viewer shows.
// Lengths arrive in scene units (the model's source unit) and are converted only here.
import { findUnit, unitFactor } from '../base/units.js';

const NO_BREAK_SPACE = '\u00A0';
const NO_VALUE = '—';

/** The unit word after a number; an unknown code counts as millimetres, like its factor. */
function unitLabel(code) {
  return (findUnit(code) ?? findUnit('mm')).label;
}

/** Rounds to an integer and groups thousands with a no-break space: 1 234 567. */
export function formatInteger(n) {
  const rounded = Math.round(Number(n));
  if (!Number.isFinite(rounded)) return NO_VALUE;
  const digits = String(Math.abs(rounded));
  let grouped = '';
  for (let end = digits.length; end > 0; end -= 3) {
    const part = digits.slice(Math.max(0, end - 3), end);
    grouped = grouped ? part + NO_BREAK_SPACE + grouped : part;
  }
  return rounded < 0 ? '-' + grouped : grouped;
}

function lengthDecimals(magnitude) {
  if (magnitude >= 1000) return 1;
  if (magnitude >= 10) return 2;
  if (magnitude >= 0.1) return 3;
  return 4;
}

export function formatLength(value, displayUnit, sourceUnit = 'mm') {
  const converted = Number(value) * unitFactor(sourceUnit) / unitFactor(displayUnit);
  if (!Number.isFinite(converted)) return NO_VALUE;
  return `${converted.toFixed(lengthDecimals(Math.abs(converted)))} ${unitLabel(displayUnit)}`;
}

export function formatArea(value, displayUnit, sourceUnit = 'mm') {
  const sourceFactor = unitFactor(sourceUnit);
  const displayFactor = unitFactor(displayUnit);
  const area = Number(value) * sourceFactor * sourceFactor / (displayFactor * displayFactor);
  if (!Number.isFinite(area)) return NO_VALUE;
  const number = area >= 1000 ? formatInteger(area) : area.toFixed(2);
  return `${number} ${unitLabel(displayUnit)}²`;
}

export function formatVolume(value, displayUnit, sourceUnit = 'mm') {
  const sourceFactor = unitFactor(sourceUnit);
  const cubicMillimetres = Number(value) * sourceFactor * sourceFactor * sourceFactor;
  if (!Number.isFinite(cubicMillimetres)) return NO_VALUE;
  if (unitFactor(displayUnit) === 1 && cubicMillimetres >= 10000) {
    return `${(cubicMillimetres / 1000).toFixed(2)} ${unitLabel('cm')}³`;
  }
  const displayFactor = unitFactor(displayUnit);
  const volume = cubicMillimetres / (displayFactor * displayFactor * displayFactor);
  const number = volume >= 1000 ? formatInteger(volume) : volume.toFixed(3);
  return `${number} ${unitLabel(displayUnit)}³`;
}

/** Mass of a volume in scene units cubed, at a density in g/cm³ and an infill fraction. */
export function formatMass(volume, sourceUnit, density, infill) {
  const sourceFactor = unitFactor(sourceUnit);
  const cubicCentimetres = Number(volume) * sourceFactor * sourceFactor * sourceFactor / 1000;
  const grams = cubicCentimetres * Number(density) * Number(infill);
  if (!Number.isFinite(grams) || grams <= 0) return NO_VALUE;
  if (grams >= 1000) return `${(grams / 1000).toFixed(2)} кг`;
  if (grams >= 10) return `${grams.toFixed(1)} г`;
  return `${grams.toFixed(2)} г`;
}

export function formatBytes(n) {
  const bytes = Number(n);
  if (!Number.isFinite(bytes) || bytes < 0) return '0 Б';
  if (bytes < 1024) return `${bytes} Б`;
  if (bytes < 1024 ** 2) return `${(bytes / 1024).toFixed(1)} КБ`;
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(2)} МБ`;
  return `${(bytes / 1024 ** 3).toFixed(2)} ГБ`;
}
