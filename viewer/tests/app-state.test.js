import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createAppState, takeOpenRequest, isCurrentRequest, placeTab, removeTab, rootInUse,
} from '../shell/app-state.js';

const record = (name) => ({ name, root: { name } });

test('tabs are replaced in place unless a new tab is asked for, with ids that only grow', () => {
  const s = createAppState();
  const a = placeTab(s, record('a'), false);
  assert.equal(a.replaced, null);
  s.activeTabId = a.tab.id;
  const b = placeTab(s, record('b'), true);
  s.activeTabId = b.tab.id;
  const c = placeTab(s, record('c'), false);
  assert.equal(c.replaced, b.tab);
  assert.deepEqual(s.tabs.map((t) => [t.name, t.id]), [['a', 1], ['c', 3]]);
  assert.deepEqual(c.tab.measurements, []);
  assert.deepEqual(placeTab(s, { ...record('d'), measurements: [1] }, true).tab.measurements, [1]);
});

test('closing the active middle tab activates the one before it; the first falls back to the next', () => {
  const s = createAppState();
  for (const n of ['a', 'b', 'c']) placeTab(s, record(n), true);
  s.activeTabId = 2;
  assert.equal(removeTab(s, 2).next.name, 'a');
  s.activeTabId = 1;
  assert.equal(removeTab(s, 1).next.name, 'c');
  s.activeTabId = 3;
  const last = removeTab(s, 3);
  assert.equal(last.wasActive, true);
  assert.equal(last.next, null);
  assert.equal(removeTab(s, 99).removed, null);
});

test('comparison references naming a replaced or closed tab are cleared', () => {
  const s = createAppState();
  placeTab(s, record('a'), true);
  placeTab(s, record('b'), true);
  s.activeTabId = 1;
  s.ghostTabId = 2;
  s.splitTabId = 1;
  placeTab(s, record('c'), false);
  assert.equal(s.splitTabId, null);
  assert.equal(s.ghostTabId, 2);
  removeTab(s, 2);
  assert.equal(s.ghostTabId, null);
});

test('only the newest open request is current; shared roots are detected', () => {
  const s = createAppState();
  const first = takeOpenRequest(s);
  const second = takeOpenRequest(s);
  assert.equal(isCurrentRequest(s, first), false);
  assert.equal(isCurrentRequest(s, second), true);
  const shared = { name: 'x' };
  placeTab(s, { name: 'a', root: shared }, true);
  assert.equal(rootInUse(s, shared), true);
  assert.equal(rootInUse(s, {}), false);
});
