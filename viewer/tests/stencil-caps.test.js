// The cap renderer's passes, recorded on a stand-in renderer: per plane two counting passes
// under every plane and the cap square under all the other planes, in the plane itself, and
// renderer and scene left as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Box3, Color, Group, Plane, Scene, Vector3 } from 'three';
import { StencilCapRenderer } from '../core/stencil-caps.js';

test('each cap is drawn under the other planes only, after counting under all of them', () => {
  const calls = [];
  const original = [];
  const renderer = {
    autoClear: true, clippingPlanes: original, shadowMap: { autoUpdate: true },
    clearStencil: () => calls.push('clear'),
    render(scene, camera) {
      calls.push({ scene, override: scene.overrideMaterial, planes: [...this.clippingPlanes], autoClear: this.autoClear, helpersShown: helpers.visible, camera });
    },
  };
  const scene = new Scene();
  scene.background = new Color(1, 0, 0);
  const helpers = new Group();
  scene.add(helpers);
  const x = new Plane(new Vector3(-1, 0, 0), 0.5);
  const z = new Plane(new Vector3(0, 0, 1), 0.25);
  const active = [{ axis: 'x', plane: x, coord: 0.5 }, { axis: 'z', plane: z, coord: -0.25 }];
  const caps = new StencilCapRenderer();
  const camera = {};
  caps.renderCaps(renderer, scene, camera, new Box3(new Vector3(-1, 0, -1), new Vector3(1, 2, 1)), active, [helpers]);

  assert.equal(calls.length, 8);
  active.forEach(({ plane }, i) => {
    const [clear, back, front, cap] = calls.slice(4 * i, 4 * i + 4);
    assert.equal(clear, 'clear');
    assert.deepEqual([back.override, front.override], [caps.backMaterial, caps.frontMaterial]);
    assert.deepEqual(back.planes, [x, z]);
    assert.deepEqual(front.planes, [x, z]);
    assert.equal(cap.scene, caps.capScene);
    assert.deepEqual(cap.planes, [x, z].filter((p) => p !== plane), 'the cap is clipped by the other plane');
    assert.equal(back.autoClear, false);
    assert.equal(back.helpersShown, false, 'only the model is counted');
  });
  // The X square stands in x = 0.5 and is 1.65 × 2 wide.
  assert.deepEqual(caps.square.position.toArray(), [0, 1, -0.25]);
  assert.equal(caps.square.scale.x, 1.65 * 2);
  assert.equal(renderer.clippingPlanes, original);
  assert.equal(renderer.autoClear, true);
  assert.equal(renderer.shadowMap.autoUpdate, true);
  assert.equal(scene.overrideMaterial, null);
  assert.deepEqual(scene.background.toArray(), [1, 0, 0]);
  assert.equal(helpers.visible, true);
  caps.dispose();
});
