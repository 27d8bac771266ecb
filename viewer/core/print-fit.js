// Whether a model fits a 3D printer's build volume: the printer presets, the fit of the model as
// placed (centred on the bed, so its farther side counts twice), the margins and overflows in
// millimetres, and whether it would fit turned by 90° about the vertical axis or lying on
// another face.
import { unitFactor } from '../base/units.js';

export const FIT_TOLERANCE_MM = 0.05;
export const CUSTOM_PRINTER_ID = 'custom';

export const PRINT_BED_PRESETS = Object.freeze([
  { id: 'bambu-256', label: 'Bambu A1 / P1S / X1C (256×256×256 мм)', option: 'Bambu A1 / P1S / X1C (256³ мм)', wMm: 256, dMm: 256, hMm: 256 },
  { id: 'bambu-180', label: 'Bambu A1 Mini (180×180×180 мм)', option: 'Bambu A1 Mini (180³ мм)', wMm: 180, dMm: 180, hMm: 180 },
  { id: 'ender-220', label: 'FDM Стандарт (220×220×250 мм)', option: 'FDM Стандарт (220×220×250 мм)', wMm: 220, dMm: 220, hMm: 250 },
  { id: 'voron-350', label: 'FDM Крупный (350×350×350 мм)', option: 'FDM Крупный (350³ мм)', wMm: 350, dMm: 350, hMm: 350 },
  { id: 'sla-218', label: 'SLA Фотополимер (218×123×250 мм)', option: 'SLA Фотополимер (218×123×250 мм)', wMm: 218, dMm: 123, hMm: 250 },
].map(Object.freeze));

const isSize = (v) => Number.isFinite(v) && v > 0;

/** The user's own printer from its width (X), depth (Z) and height (Y) in mm, or null when unusable. */
export function customPrinter({ wMm, dMm, hMm } = {}) {
  if (![wMm, dMm, hMm].every(isSize)) return null;
  return Object.freeze({ id: CUSTOM_PRINTER_ID, label: `Свой принтер (${wMm}×${dMm}×${hMm} мм)`, wMm, dMm, hMm });
}

const fitsWithin = (sizes, bed) => sizes.every((s, i) => s <= bed[i] + FIT_TOLERANCE_MM);

/**
 * Another way the model would fit when it does not as placed: "turn" (90° about the vertical
 * axis), "lay" (on another face), or null. `size` is the model's X, Y, Z size in mm.
 */
export function fitHint([x, y, z], { wMm, dMm, hMm }) {
  const bed = [wMm, hMm, dMm];
  // Sizes that fit as they are: the position is at fault (below the bed), no turn helps.
  if (fitsWithin([x, y, z], bed)) return null;
  if (fitsWithin([z, y, x], bed)) return 'turn';
  const orders = [[x, z, y], [y, x, z], [y, z, x], [z, x, y]];
  return orders.some((sizes) => fitsWithin(sizes, bed)) ? 'lay' : null;
}

/**
 * The fit status of a model world box on a printer: { presetId, label, fits, bedMm, modelMm,
 * overflowMm, marginMm, hint } with the millimetre triples as { x, y, z }.
 */
export function computePrintFit(preset, sourceUnit, box) {
  const k = unitFactor(sourceUnit) || 1;
  const bedMm = { x: preset.wMm, y: preset.hMm, z: preset.dMm };
  let modelMm = { x: 0, y: 0, z: 0 };
  let overflowMm = { x: 0, y: 0, z: 0 };
  if (box && !box.isEmpty()) {
    const { min, max } = box;
    modelMm = { x: (max.x - min.x) * k, y: (max.y - min.y) * k, z: (max.z - min.z) * k };
    overflowMm = {
      x: Math.max(0, 2 * Math.max(Math.abs(min.x), Math.abs(max.x)) * k - preset.wMm),
      y: Math.max(0, max.y * k - preset.hMm),
      z: Math.max(0, 2 * Math.max(Math.abs(min.z), Math.abs(max.z)) * k - preset.dMm),
    };
    // A model reaching below the bed does not fit.
    if (min.y * k < -FIT_TOLERANCE_MM) overflowMm.y = Math.max(overflowMm.y, Math.abs(min.y * k));
  }
  const fits = Object.values(overflowMm).every((v) => v <= FIT_TOLERANCE_MM);
  const marginMm = {
    x: Math.max(0, bedMm.x - modelMm.x), y: Math.max(0, bedMm.y - modelMm.y), z: Math.max(0, bedMm.z - modelMm.z),
  };
  const hint = fits ? null : fitHint([modelMm.x, modelMm.y, modelMm.z], preset);
  return { presetId: preset.id, label: preset.label, fits, bedMm, modelMm, overflowMm, marginMm, hint };
}
