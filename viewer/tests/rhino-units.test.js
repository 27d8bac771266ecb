import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rhinoDocumentUnit } from '../loading/rhino-units.js';

const documentWith = (modelUnitSystem) => ({ userData: { settings: { modelUnitSystem } } });

test('3DM model unit setting to unit code', () => {
  const cases = [
    [{ name: 'UnitSystem_Millimeters', value: 2 }, 'mm'],
    [{ name: 'UnitSystem_Centimeters', value: 3 }, 'cm'],
    [{ name: 'UnitSystem_Meters', value: 4 }, 'm'],
    [{ name: 'UnitSystem_Inches', value: 8 }, 'in'],
    [{ name: 'UnitSystem_Feet', value: 9 }, 'mm'],
    [{ name: 'UnitSystem_Kilometers', value: 5 }, 'mm'],
    [{ name: 'UnitSystem_Nanometers', value: 13 }, 'mm'],
    [{ name: 'UnitSystem_Decimeters', value: 14 }, 'mm'],
    [{ name: 'UnitSystem_Microinches', value: 6 }, 'mm'],
    [{ name: 'UnitSystem_Microns', value: 1 }, 'mm'],
    [{ value: 3 }, 'cm'],
    [{ value: 8 }, 'in'],
    [{ name: 'UnitSystem_Unknown', value: 4 }, 'm'],
    ['meters', 'm'],
    ['Inch', 'in'],
    [4, 'm'],
    [99, 'mm'],
    [null, 'mm'],
  ];
  for (const [setting, unit] of cases) assert.equal(rhinoDocumentUnit(documentWith(setting)), unit, JSON.stringify(setting));
  assert.equal(rhinoDocumentUnit({ userData: {} }), 'mm');
  assert.equal(rhinoDocumentUnit(null), 'mm');
});
