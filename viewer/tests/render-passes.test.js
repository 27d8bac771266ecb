// The render-pass list of the frame loop: passes run by order (ties in the order they were added),
// removed passes no longer run, and the frame loop draws the scene first and reports the draw calls
// of the scene pass, not of the passes after it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Scene } from 'three';
import { PASS_ORDER, RenderPassList } from '../core/render-passes.js';
import { FrameLoop } from '../core/frame-loop.js';

/** A list filled with passes that write their id into `ran`. */
function listOf(specs, ran) {
  const list = new RenderPassList();
  const removers = new Map();
  for (const [id, order] of specs) removers.set(id, list.add({ id, order, render: () => ran.push(id) }));
  return { list, removers };
}

test('passes run by ascending order, equal orders in the order they were added', () => {
  const cases = [
    { specs: [['scene', 0], ['caps', 200], ['ao', 100]], expected: ['scene', 'ao', 'caps'] },
    { specs: [['overlay', 400], ['split', 300], ['scene', 0]], expected: ['scene', 'split', 'overlay'] },
    { specs: [['b', 5], ['a', 5], ['c', 5]], expected: ['b', 'a', 'c'] },
    { specs: [['late', 1], ['early', -1], ['middle', 0.5]], expected: ['early', 'middle', 'late'] },
  ];
  for (const { specs, expected } of cases) {
    const ran = [];
    const { list } = listOf(specs, ran);
    list.run({});
    assert.deepEqual(ran, expected, JSON.stringify(specs));
    assert.deepEqual(list.ids(), expected);
  }
});

test('a removed pass does not run; its remover never removes a later pass of the same id', () => {
  const cases = [
    { remove: ['ao'], removed: [true], expected: ['scene', 'caps'] },
    { remove: ['scene', 'caps'], removed: [true, true], expected: ['ao'] },
    { remove: ['ao', 'ao'], removed: [true, false], expected: ['scene', 'caps'] },
    { remove: ['fog'], removed: [false], expected: ['scene', 'ao', 'caps'] },
  ];
  for (const { remove, removed, expected } of cases) {
    const ran = [];
    const { list } = listOf([['scene', 0], ['ao', 100], ['caps', 200]], ran);
    assert.deepEqual(remove.map((id) => list.remove(id)), removed, 'true only when there was one');
    list.run({});
    assert.deepEqual(ran, expected, `without ${remove.join(', ')}`);
  }

  const ran = [];
  const { list, removers } = listOf([['scene', 0], ['ao', 100]], ran);
  removers.get('ao')();
  list.add({ id: 'ao', order: 50, render: () => ran.push('new ao') });
  removers.get('ao')();
  list.run({});
  assert.deepEqual(ran, ['scene', 'new ao']);
});

test('a pass without a name, an order or a render function, or with a name in use, is refused', () => {
  const list = new RenderPassList();
  list.add({ id: 'scene', order: 0, render() {} });
  const cases = [
    [{ order: 1, render() {} }, /имя/],
    [{ id: 'x', order: Number.NaN, render() {} }, /порядок/],
    [{ id: 'x', order: 1 }, /render/],
    [{ id: 'scene', order: 5, render() {} }, /уже добавлен/],
  ];
  for (const [pass, message] of cases) assert.throws(() => list.add(pass), { name: 'TypeError', message }, JSON.stringify(pass));
  assert.deepEqual(list.ids(), ['scene']);
});

/** A renderer that records what was drawn; each render resets the call count as three.js does. */
function fakeRenderer(callsPerRender) {
  const drawn = [];
  return {
    drawn,
    loop: null,
    info: { render: { calls: 0 }, memory: { geometries: 3, textures: 2 } },
    setAnimationLoop(callback) { this.loop = callback; },
    render(scene, camera) {
      drawn.push(['scene', scene, camera]);
      this.info.render.calls = callsPerRender;
    },
  };
}

function fakeDocument() {
  return { hidden: false, addEventListener() {}, removeEventListener() {}, defaultView: { performance: { now: () => 0 } } };
}

test('the frame loop draws the scene first, then the added passes, and reports the scene pass draw calls', () => {
  const renderer = fakeRenderer(42);
  const scene = new Scene();
  const camera = { name: 'active camera' };
  const steps = [];
  const metrics = [];
  const loop = new FrameLoop({
    renderer, scene, document: fakeDocument(), camera: () => camera,
    advance: (time) => steps.push(`advance ${time}`),
    afterRender: () => steps.push('after'),
    emit: (name, payload) => metrics.push([name, payload]),
  });
  assert.deepEqual(loop.passes.ids(), ['scene']);
  loop.passes.add({
    id: 'caps', order: PASS_ORDER.sectionCaps,
    render: (frame) => {
      renderer.drawn.push(['caps', frame.scene, frame.camera]);
      renderer.info.render.calls = 1;
    },
  });
  loop.passes.add({ id: 'ao', order: PASS_ORDER.occlusion, render: () => renderer.drawn.push(['ao']) });

  loop.start();
  renderer.loop(100);
  assert.deepEqual(renderer.drawn.map(([id]) => id), ['scene', 'ao', 'caps']);
  assert.equal(renderer.drawn[0][1], scene);
  assert.equal(renderer.drawn[0][2], camera);
  assert.equal(renderer.drawn[2][2], camera, 'later passes see the same camera');
  assert.deepEqual(steps, ['advance 100', 'after']);

  loop.passes.remove('ao');
  renderer.drawn.length = 0;
  renderer.loop(600);
  assert.deepEqual(renderer.drawn.map(([id]) => id), ['scene', 'caps']);
  assert.deepEqual(metrics, [['metrics', { fps: 3, drawCalls: 42, geometries: 3, textures: 2 }]]);

  loop.dispose();
  assert.equal(renderer.loop, null, 'dispose stops the loop');
});
