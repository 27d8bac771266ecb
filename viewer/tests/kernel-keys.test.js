// The shared key table (also checked natively by kernel/tests) through WebAssembly, and
// against the JavaScript arithmetic the keys are defined in.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { edgeKey, gridCellKey, NON_FINITE_CELL_KEY, roundHalfUp, weldScale } from '../kernel/keys.js';

const cases = JSON.parse(readFileSync(new URL('../../kernel/tests/data/key_cases.json', import.meta.url)));

before(() => loadKernelInNode());

// -0 and +0 are the same key.
const same = (got, want, what) => assert.ok(got === want, `${what}: got ${got}, want ${want}`);

test('rounding matches Math.round, ties towards +infinity', () => {
  for (const [x, want] of cases.roundHalfUp) {
    same(Math.round(x), want, `Math.round(${x})`);
    same(roundHalfUp(x), want, `roundHalfUp(${x})`);
  }
});

test('grid cell keys match the table and the JavaScript formula', () => {
  for (const c of cases.gridCellKey) {
    const grid = { min: c.min, boxDiagonal: c.diagonal, diagonalFloor: c.floor };
    const d = Math.max(c.diagonal, c.floor, 1e-6);
    const cell = c.point.map((p, a) => Math.min(131071, Math.max(0, Math.round((p - c.min[a]) * 100000 / d))));
    assert.deepEqual(cell, c.cell, JSON.stringify(c));
    same(gridCellKey(grid, ...c.point), c.key, JSON.stringify(c));
  }
  same(NON_FINITE_CELL_KEY, cases.nonFiniteCellKey, 'non-finite key');
  same(gridCellKey({ min: [0, 0, 0], boxDiagonal: 1 }, 0.5, NaN, 0.5), NON_FINITE_CELL_KEY, 'NaN point');
});

test('edge keys and weld scales match the table', () => {
  for (const [a, b, want] of cases.edgeKey) same(edgeKey(a, b), want, `edgeKey(${a}, ${b})`);
  for (const [diagonal, want] of cases.weldScale) {
    same(1 / Math.max(diagonal * 1e-6, 1e-9), want, `JavaScript weld scale for ${diagonal}`);
    same(weldScale(diagonal), want, `weldScale(${diagonal})`);
  }
});
