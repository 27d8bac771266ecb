// Texts of the statistics cards, the watertightness badge and the status bar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { manifoldBadge, readDensity, readInfill, statsCardTexts, statusGeoText, STAT_IDS } from '../analysis/stats-texts.js';

const NBSP = '\u00A0';
const view = { displayUnit: 'mm', sourceUnit: 'mm', loaderName: 'STL', density: 1.24, infill: 1 };
const record = (fields) => ({
  vertices: 24, triangles: 12, lines: 0, points: 0, meshes: 1, materials: 1, textures: 0,
  sizeX: 10, sizeY: 20, sizeZ: 30, diagonal: Math.hypot(10, 20, 30),
  surfaceArea: 2200, volume: 6000, isWatertight: true, openEdges: 0, nonManifoldEdges: 0,
  topologySkipped: false, statsComputing: false, ...fields,
});

test('the badge takes the first matching row', () => {
  const cases = [
    [null, 'neutral', 'Нет модели'],
    [record({ triangles: 0, points: 5, lines: 3 }), 'neutral', 'Облако точек (5)'],
    [record({ triangles: 0, lines: 3, isWatertight: null }), 'neutral', 'Траектория / Линии (3)'],
    [record({ topologySkipped: true, isWatertight: null }), 'neutral', 'Высокополигональный меш (>250k полиг.)'],
    [record({}), 'ok', '✓ Герметичное тело (Watertight / Manifold)'],
    [record({ isWatertight: false, openEdges: 3 }), 'warn', '⚠ Негерметичная оболочка (откр. рёбер: 3)'],
    [record({ isWatertight: false, openEdges: 2, nonManifoldEdges: 1 }), 'warn', '⚠ Негерметичная оболочка (откр. рёбер: 2, неманифолд.: 1)'],
    [record({ isWatertight: false, openEdges: 0, nonManifoldEdges: 4 }), 'warn', '⚠ Негерметичная оболочка (неманифолд.: 4)'],
    [record({ isWatertight: null, statsComputing: true }), 'neutral', 'Геометрия загружена'],
    [record({ triangles: 0, vertices: 0, isWatertight: null }), 'neutral', 'Геометрия загружена'],
  ];
  for (const [stats, kind, text] of cases) assert.deepEqual(manifoldBadge(stats), { kind, text });
});

test('card texts for a solid, a computing record, a point cloud and no model', () => {
  const solid = statsCardTexts(record({ triangles: 1234567 }), view);
  assert.equal(solid['stat-dx'], '10.00 мм');
  assert.equal(solid['stat-area'], `2${NBSP}200 мм²`);
  assert.equal(solid['stat-vol'], `6${NBSP}000 мм³`);
  assert.equal(solid['stat-mass'], '7.44 г');
  assert.equal(solid['stat-tris'], `1${NBSP}234${NBSP}567`);
  assert.equal(solid['stat-mats'], '1 / 0');
  assert.equal(solid['stat-loader'], 'STL');

  const computing = statsCardTexts(record({ statsComputing: true, surfaceArea: 0, volume: 0 }), view);
  assert.deepEqual([computing['stat-area'], computing['stat-vol'], computing['stat-mass']], ['Расчёт…', 'Расчёт…', 'Расчёт…']);

  const open = statsCardTexts(record({ volume: 0 }), view);
  assert.deepEqual([open['stat-vol'], open['stat-mass']], ['—', '—']);

  const cloud = statsCardTexts(record({ triangles: 0, points: 12000, surfaceArea: 0, volume: 0 }), view);
  assert.deepEqual([cloud['stat-tris'], cloud['stat-area'], cloud['stat-vol']], [`12${NBSP}000 тчк`, '—', '—']);
  assert.equal(statsCardTexts(record({ triangles: 0, points: 0 }), view)['stat-tris'], '0');

  const none = statsCardTexts(null, view);
  assert.deepEqual(STAT_IDS.map((id) => none[id]), STAT_IDS.map(() => '—'));
});

test('steel instead of PLA multiplies the mass by 7.85 / 1.24; unreadable choices fall back', () => {
  const stats = record({ volume: 100000 });
  const grams = (density, infill) => {
    const text = statsCardTexts(stats, { ...view, density, infill })['stat-mass'];
    const [number, unit] = text.split(' ');
    return Number(number) * (unit === 'кг' ? 1000 : 1);
  };
  assert.equal(grams(1.24, 1), 124);
  assert.equal(grams(7.85, 1), 785);
  assert.equal(grams(7.85, 0.25), 196.3);
  assert.deepEqual([readDensity('7.85'), readDensity(''), readDensity('abc')], [7.85, 1.24, 1.24]);
  assert.deepEqual([readInfill('0.15'), readInfill(undefined)], [0.15, 1]);
});

test('the status text joins counts and extents, in the display unit; empty without a model', () => {
  const text = statusGeoText(record({ triangles: 40001, vertices: 120003, sizeX: 1000, sizeY: 25.4, sizeZ: 2 }), { displayUnit: 'cm', sourceUnit: 'mm' });
  assert.equal(text, `40${NBSP}001 треуг. • 120${NBSP}003 верш. • 100.00 см × 2.540 см × 0.200 см`);
  assert.equal(statusGeoText(null, view), '');
});
