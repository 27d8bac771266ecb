import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  formatArea, formatBytes, formatInteger, formatLength, formatMass, formatVolume,
} from '../base/formatters.js';

const NBSP = '\u00A0';

const CASES = [
  // [label, call, expected]
  ['length 12.3456 mm', () => formatLength(12.3456, 'mm', 'mm'), '12.35 мм'],
  ['length below 0.1 has 4 decimals', () => formatLength(0.05, 'mm'), '0.0500 мм'],
  ['length of 1000 or more has 1 decimal', () => formatLength(1234.56, 'mm', 'mm'), '1234.6 мм'],
  ['length mm shown in inches', () => formatLength(25.4, 'in', 'mm'), '1.000 дюйм'],
  ['length m shown in mm', () => formatLength(2, 'mm', 'm'), '2000.0 мм'],
  ['negative length takes decimals from its magnitude, hyphen-minus', () => formatLength(-12.3456, 'mm'), '-12.35 мм'],
  ['unknown unit codes count as millimetres', () => formatLength(3, 'furlong', 'parsec'), '3.000 мм'],
  ['length that is not a number', () => formatLength(Number.NaN, 'mm'), '—'],
  ['area below 1000 has 2 decimals', () => formatArea(150, 'cm', 'mm'), '1.50 см²'],
  ['area of 1000 or more is a grouped integer', () => formatArea(1, 'mm', 'm'), `1${NBSP}000${NBSP}000 мм²`],
  ['area in square inches', () => formatArea(645.16, 'in', 'mm'), '1.00 дюйм²'],
  ['volume of 10000 mm³ or more in mm switches to cm³', () => formatVolume(12000, 'mm', 'mm'), '12.00 см³'],
  ['volume between 1000 and 10000 mm³ is grouped', () => formatVolume(5000, 'mm', 'mm'), `5${NBSP}000 мм³`],
  ['small volume has 3 decimals', () => formatVolume(999, 'mm'), '999.000 мм³'],
  ['volume in cm', () => formatVolume(2000, 'cm', 'mm'), '2.000 см³'],
  ['volume of metres in metres', () => formatVolume(1, 'm', 'm'), '1.000 м³'],
  ['volume in cubic inches', () => formatVolume(16387.064, 'in', 'mm'), '1.000 дюйм³'],
  ['mass below 10 g', () => formatMass(1000, 'mm', 1.24, 1), '1.24 г'],
  ['mass from 10 g has 1 decimal', () => formatMass(10000, 'mm', 1.24, 1), '12.4 г'],
  ['mass from 1000 g is in kilograms', () => formatMass(10000, 'cm', 1.24, 1), '12.40 кг'],
  ['mass with infill', () => formatMass(10000, 'mm', 7.85, 0.5), '39.3 г'],
  ['zero mass', () => formatMass(0, 'mm', 1.24, 1), '—'],
  ['unreadable density', () => formatMass(1000, 'mm', Number.NaN, 1), '—'],
  ['zero bytes', () => formatBytes(0), '0 Б'],
  ['bytes below 1024', () => formatBytes(1023), '1023 Б'],
  ['1024 bytes', () => formatBytes(1024), '1.0 КБ'],
  ['megabytes', () => formatBytes(1024 ** 2 * 1.5), '1.50 МБ'],
  ['gigabytes', () => formatBytes(1024 ** 3 * 2), '2.00 ГБ'],
  ['negative bytes', () => formatBytes(-1), '0 Б'],
  ['bytes that are not a number', () => formatBytes(Number.NaN), '0 Б'],
  ['integer grouped by thousands', () => formatInteger(1234567), `1${NBSP}234${NBSP}567`],
  ['integer rounded first', () => formatInteger(999.6), `1${NBSP}000`],
  ['small integer', () => formatInteger(42), '42'],
  ['negative integer', () => formatInteger(-5000), `-5${NBSP}000`],
];

test('formatters give the designed texts', () => {
  for (const [label, call, expected] of CASES) assert.equal(call(), expected, label);
});
