import { test } from 'node:test';
import assert from 'node:assert/strict';
import { stepTarget } from '../shell/sibling-step.js';

test('a step moves to the neighbour and wraps at both ends', () => {
  const list = ['/p/a.obj', '/p/m/b.stl', '/p/m/c.stl'];
  const cases = [
    ['/p/a.obj', 1, '/p/m/b.stl'],
    ['/p/m/c.stl', 1, '/p/a.obj'],
    ['/p/a.obj', -1, '/p/m/c.stl'],
    ['/p/m/b.stl', -1, '/p/a.obj'],
  ];
  for (const [from, delta, to] of cases) assert.equal(stepTarget(list, from, delta), to, `${from} ${delta}`);
});

test('no step without two siblings or with a path outside the list', () => {
  assert.equal(stepTarget(['/p/a.obj'], '/p/a.obj', 1), null);
  assert.equal(stepTarget([], '/p/a.obj', 1), null);
  assert.equal(stepTarget(['/p/a.obj', '/p/b.obj'], '/q/x.obj', 1), null);
  assert.equal(stepTarget(['/p/a.obj', '/p/b.obj'], null, 1), null);
});
