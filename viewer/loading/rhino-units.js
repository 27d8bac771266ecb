// Source unit of a 3DM document from the model unit setting the 3DM reader leaves raw in
// `userData.settings.modelUnitSystem`: an object with `name` and/or `value` (for example
// { name: "UnitSystem_Millimeters", value: 2 }), a text or an openNURBS unit number.

const NAME_WORDS = new Map([
  ['meter', 'm'], ['meters', 'm'],
  ['centimeter', 'cm'], ['centimeters', 'cm'],
  ['inch', 'in'], ['inches', 'in'],
  ['millimeter', 'mm'], ['millimeters', 'mm'],
]);

// openNURBS unit-system numbers: 2 millimetres, 3 centimetres, 4 metres, 8 inches.
const UNIT_NUMBERS = new Map([[2, 'mm'], [3, 'cm'], [4, 'm'], [8, 'in']]);

function readSetting(setting) {
  if (setting === null || setting === undefined) return { name: '', value: null };
  if (typeof setting === 'string') return { name: setting, value: null };
  if (typeof setting === 'number') return { name: '', value: setting };
  if (typeof setting === 'object') {
    const name = typeof setting.name === 'string' ? setting.name : '';
    const value = typeof setting.value === 'number' ? setting.value : null;
    return { name, value };
  }
  return { name: '', value: null };
}

/**
 * The unit code of a 3DM document. The unit name is matched by whole words, so units such
 * as nanometres, decimetres or microinches are not mistaken for metres or inches; every
 * unit without a viewer code falls back to millimetres.
 */
export function rhinoDocumentUnit(document) {
  const setting = document?.userData?.settings?.modelUnitSystem;
  if (setting === undefined || setting === null) return 'mm';
  const { name, value } = readSetting(setting);
  for (const word of name.toLowerCase().split(/[^a-z]+/)) {
    const unit = NAME_WORDS.get(word);
    if (unit) return unit;
  }
  return UNIT_NUMBERS.get(value) ?? 'mm';
}
