// The toast after a defect run: watertight only when every triangle was examined and usable,
// the examined share when the limit stopped the run, skipped non-finite triangles named.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WATERTIGHT_TEXT, defectToast, regionText } from '../analysis/defect-texts.js';

const run = (fields) => ({
  openEdges: 0, nonManifoldEdges: 0, truncated: false, examinedTriangles: 12, totalTriangles: 12, nonFiniteTriangles: 0, ...fields,
});

const CASES = [
  { name: 'closed and complete', r: run({}), kind: 'ok', text: WATERTIGHT_TEXT },
  { name: 'defects found', r: run({ openEdges: 3 }), kind: 'info', text: 'Подсвечено в 3D: открытых рёбер — 3, неманифолдных — 0' },
  {
    name: 'limit reached with nothing found', r: run({ truncated: true, examinedTriangles: 450000, totalTriangles: 1000000 }), kind: 'info',
    text: 'В проверенной части дефектов не найдено. Проверена только часть модели: 450 000 из 1 000 000 треугольников (45 %).',
  },
  {
    name: 'limit reached with defects', r: run({ nonManifoldEdges: 2, truncated: true, examinedTriangles: 450000, totalTriangles: 900000 }), kind: 'info',
    text: 'Подсвечено в 3D: открытых рёбер — 0, неманифолдных — 2 Проверена только часть модели: 450 000 из 900 000 треугольников (50 %).',
  },
  {
    name: 'non-finite triangles skipped', r: run({ nonFiniteTriangles: 4 }), kind: 'info',
    text: 'В проверенной части дефектов не найдено. Пропущено треугольников с некорректными координатами: 4.',
  },
];

test('defect toasts never claim watertight for a partial or lossy run', () => {
  for (const c of CASES) {
    const t = defectToast(c.r);
    assert.equal(t.kind, c.kind, c.name);
    assert.equal(t.text.replace(/\u00a0|\u202f/g, ' '), c.text, c.name);
  }
});

test('region rows name holes, open borders and non-manifold clusters', () => {
  assert.equal(regionText({ kind: 'open', closedLoop: true, edges: 3, length: 6.828 }, 'mm', 'mm'), 'Дыра: рёбер 3, длина 6.828 мм');
  assert.equal(regionText({ kind: 'open', closedLoop: false, edges: 6, length: 12 }, 'cm', 'mm'), 'Открытая кромка: рёбер 6, длина 1.200 см');
  assert.equal(regionText({ kind: 'nonManifold', edges: 1, length: 1 }, 'mm', 'mm'), 'Неманифолдные рёбра: 1');
});
