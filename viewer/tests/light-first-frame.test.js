// The light first frame of a huge model: the model's meshes cast no shadow for that frame, which
// is asked for at once; once it is drawn they cast again and the full frame is asked for, unless
// a frame that drew the shadows came first; a model taken away before then gets its shadows back
// and no full frame follows; small models are left alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Group, Mesh } from 'three';
import { LIGHT_FIRST_FRAME_TRIANGLES, LightFirstFrame } from '../core/light-first-frame.js';

/** A frame loop whose frames are drawn when `draw()` is called, and a window whose timers run on `tick()`. */
function fakes() {
  const waiting = [];
  const asked = [];
  let timers = [];
  const frameLoop = {
    shadowFrames: 0,
    nextFrameDrawn: () => new Promise((resolve) => waiting.push(resolve)),
    invalidate: (options) => asked.push(options ?? {}),
  };
  const window = {
    setTimeout: (fn) => { timers.push(fn); return timers.length; },
    clearTimeout: () => { timers = []; },
  };
  return {
    frameLoop, window, asked,
    draw: async () => { for (const resolve of waiting.splice(0)) resolve(); await Promise.resolve(); },
    tick: () => { for (const fn of timers.splice(0)) fn(); },
  };
}

function modelOf() {
  const root = new Group();
  const casting = new Mesh();
  casting.castShadow = true;
  const plain = new Mesh();
  root.add(casting, plain);
  return { root, casting, plain };
}

test('a huge model casts no shadow in its first frame, then does, and the full frame is asked for', async () => {
  const f = fakes();
  const light = new LightFirstFrame(f);
  const { root, casting, plain } = modelOf();
  light.begin(root, LIGHT_FIRST_FRAME_TRIANGLES);
  assert.deepEqual([light.active, casting.castShadow, plain.castShadow], [true, false, false]);
  await f.draw();
  assert.deepEqual([light.active, casting.castShadow, plain.castShadow], [false, true, false]);
  assert.deepEqual(f.asked, []);
  f.tick();
  assert.deepEqual(f.asked, [{}]);

  // Some other change drew the shadows before the full frame was due: none is asked for.
  const next = modelOf();
  light.begin(next.root, LIGHT_FIRST_FRAME_TRIANGLES);
  await f.draw();
  f.frameLoop.shadowFrames += 1;
  f.tick();
  assert.deepEqual([f.asked.length, next.casting.castShadow], [1, true]);
});

test('a model taken away before its first frame gets its shadows back and no full frame; small ones are left alone', async () => {
  const f = fakes();
  const light = new LightFirstFrame(f);
  const huge = modelOf();
  light.begin(huge.root, 5 * LIGHT_FIRST_FRAME_TRIANGLES);
  light.end();
  assert.deepEqual([light.active, huge.casting.castShadow], [false, true]);
  const small = modelOf();
  light.begin(small.root, LIGHT_FIRST_FRAME_TRIANGLES - 1);
  assert.deepEqual([light.active, small.casting.castShadow], [false, true]);
  await f.draw();
  f.tick();
  assert.deepEqual(f.asked, []);
  assert.equal(huge.casting.castShadow, true);
});
