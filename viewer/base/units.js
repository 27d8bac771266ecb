// Length units: what one file unit is (source unit) and what lengths are shown in
// (display unit). Lengths are kept in scene units and converted only when shown.

export const UNITS = Object.freeze([
  Object.freeze({ code: 'mm', factorToMm: 1, label: 'мм', switcherLabel: 'мм' }),
  Object.freeze({ code: 'cm', factorToMm: 10, label: 'см', switcherLabel: 'см' }),
  Object.freeze({ code: 'm', factorToMm: 1000, label: 'м', switcherLabel: 'м' }),
  Object.freeze({ code: 'in', factorToMm: 25.4, label: 'дюйм', switcherLabel: '″' }),
]);

const BY_CODE = new Map(UNITS.map((unit) => [unit.code, unit]));

export function findUnit(code) {
  return BY_CODE.get(code) ?? null;
}

/** Millimetres per unit; 1 for an unknown code. */
export function unitFactor(code) {
  return BY_CODE.get(code)?.factorToMm ?? 1;
}

/** Converts a length held in unit `from` to unit `to`. */
export function convertLength(value, from, to) {
  return (value * unitFactor(from)) / unitFactor(to);
}
