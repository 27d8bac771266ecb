import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Box3 } from 'three';
import { DEMO_MODEL, buildDemoAssembly } from '../loading/demo-assembly.js';

const tree = (object) => (object.children.length ? { [object.name]: object.children.map(tree) } : object.name);
const bolt = (n) => ({ [`Болт М8 #${n}`]: ['Шайба', 'Головка HEX', 'Стержень'] });

test('hierarchy and part names', () => {
  assert.deepEqual(tree(buildDemoAssembly()), {
    'Фланцевый узел (Демо CAD)': [
      { 'Корпус фланца': ['Основание фланца', 'Цилиндрическая втулка',
        { 'Рёбра жёсткости (×4)': ['Ребро 1', 'Ребро 2', 'Ребро 3', 'Ребро 4'] }] },
      'Вкладыш подшипника (Бронза)',
      { 'Вал ротора': ['Основной вал Ø30', 'Шейка вала Ø21', 'Шпонка 5×4'] },
      'Зубчатый венец Z20',
      { 'Болты крепления М8 (×6)': [1, 2, 3, 4, 5, 6].map(bolt) },
    ],
  });
  assert.deepEqual({ ...DEMO_MODEL }, {
    name: 'Фланцевый узел (Демо)', stem: 'flange_assembly_demo', ext: 'step', size: 0,
    loaderName: 'Процедурная CAD-сборка (Демо)', isCadSolid: true, defaultUp: 'y', sourceUnit: 'mm', displayUnit: 'mm',
  });
});

test('materials, shadows and shared bolt geometry', () => {
  const root = buildDemoAssembly();
  const expected = {
    'Основание фланца': ['b8c6d6', 0.34, 0.68], 'Вкладыш подшипника (Бронза)': ['d4a44c', 0.3, 0.78],
    'Основной вал Ø30': ['8090a2', 0.28, 0.82], 'Зубчатый венец Z20': ['2563eb', 0.32, 0.52],
    'Шпонка 5×4': ['334155', 0.45, 0.6], 'Шайба': ['8090a2', 0.28, 0.82], 'Головка HEX': ['334155', 0.45, 0.6],
  };
  for (const [name, [colour, roughness, metalness]] of Object.entries(expected)) {
    const { material } = root.getObjectByName(name);
    assert.deepEqual([material.color.getHexString(), material.roughness, material.metalness], [colour, roughness, metalness], name);
    assert.equal(material.side, 2, `${name} is double-sided`);
  }
  root.traverse((object) => {
    if (object.isMesh) assert.ok(object.castShadow && object.receiveShadow, object.name);
  });
  const heads = [];
  root.getObjectByName('Болты крепления М8 (×6)').traverse((o) => { if (o.name === 'Головка HEX') heads.push(o.geometry); });
  assert.equal(heads.length, 6);
  assert.ok(heads.every((g) => g === heads[0]), 'the six bolts share their geometries');
});

test('dimensions in millimetres, standing on the floor', () => {
  const root = buildDemoAssembly();
  root.updateMatrixWorld(true);
  const box = (name) => new Box3().setFromObject(root.getObjectByName(name));
  const cases = [
    ['Основание фланца', [-57.2, 0, -57.2], [57.2, 15, 57.2]],
    ['Цилиндрическая втулка', [-33, 12.3, -33], [33, 56.7, 33]],
    ['Вкладыш подшипника (Бронза)', [-22.4, 5.2, -22.4], [22.4, 56.8, 22.4]],
    ['Основной вал Ø30', [-14.8, 0, -14.8], [14.8, 92, 14.8]],
    ['Шейка вала Ø21', [-10.5, 91, -10.5], [10.5, 113, 10.5]],
    ['Шпонка 5×4', [-2.5, 94, 8], [2.5, 110, 12]],
    ['Зубчатый венец Z20', [-31, 65.3, -31], [31, 80.7, 31]],
  ];
  for (const [name, min, max] of cases) {
    const { min: lo, max: hi } = box(name);
    [lo.x, lo.y, lo.z].forEach((v, k) => assert.ok(Math.abs(v - min[k]) < 0.6, `${name} min ${k}: ${v}`));
    [hi.x, hi.y, hi.z].forEach((v, k) => assert.ok(Math.abs(v - max[k]) < 0.6, `${name} max ${k}: ${v}`));
  }
  const bolt = root.getObjectByName('Болт М8 #2');
  assert.ok(Math.abs(bolt.position.x - 22) < 1e-9 && Math.abs(bolt.position.z - 44 * Math.sin(Math.PI / 3)) < 1e-9);
  const ribs = root.getObjectByName('Рёбра жёсткости (×4)').children.map((rib) => box(rib.name));
  assert.ok(ribs.every((b) => Math.abs(b.min.y - 13) < 1e-6 && Math.abs(b.max.y - 45) < 1e-6));
  const outline = root.getObjectByName('Зубчатый венец Z20').geometry.parameters.shapes.getPoints();
  const radii = outline.map((p) => Math.hypot(p.x, p.y).toFixed(3));
  assert.equal(new Set(outline.map((p) => `${p.x.toFixed(4)} ${p.y.toFixed(4)}`)).size, 80, 'four outline points per tooth');
  assert.deepEqual([...new Set(radii)].sort(), ['25.000', '30.500']);
});
