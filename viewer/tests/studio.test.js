// Studio numbers: the adaptive grid step and its label, the environment balance, the light levels
// and rig, and the view cube's faces as the camera sees them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PerspectiveCamera, Quaternion, Vector3 } from 'three';
import { InfiniteGrid, adaptiveGridStep } from '../core/infinite-grid.js';
import { balancedEnvironmentIntensity } from '../core/studio-environment.js';
import { RIM_INTENSITY, aimLightRig, applyLightLevels, createStudioLights } from '../core/studio-lights.js';
import { STUDIO_PRESETS } from '../core/studio-presets.js';
import { CubeProjection } from '../core/view-cube-faces.js';

function near(actual, expected, label, tolerance = 1e-9) {
  assert.ok(Math.abs(actual - expected) <= tolerance * Math.max(1, Math.abs(expected)), `${label}: ${actual} ≠ ${expected}`);
}

test('the grid step follows the viewing distance in a 1-2-5 sequence', () => {
  const cases = [[260, 10], [520, 20], [1300, 50], [100, 2], [2600, 100], [0.0026, 0.0001], [0.0001, 0.0001], [0, 0.0001]];
  for (const [distance, step] of cases) near(adaptiveGridStep(distance), step, `distance ${distance}`);
});

test('the grid label reports the step in the display unit and changes only with it', () => {
  const grid = new InfiniteGrid();
  assert.equal(grid.updateAdaptiveStep(260, 'mm', 'mm'), 'Сетка: 10.00 мм');
  const label = grid.updateAdaptiveStep(270, 'mm', 'mm');
  assert.equal(label, 'Сетка: 10.00 мм');
  assert.equal(grid.updateAdaptiveStep(520, 'mm', 'mm'), 'Сетка: 20.00 мм');
  assert.equal(grid.uniforms.uStep.value, 20);
  assert.equal(grid.updateAdaptiveStep(520, 'cm', 'mm'), 'Сетка: 2.000 см');
  assert.equal(grid.updateAdaptiveStep(520, 'mm', 'm'), 'Сетка: 20000.0 мм');
  grid.setExtent(2);
  assert.deepEqual([grid.mesh.scale.x, grid.mesh.scale.z, grid.uniforms.uFadeRadius.value], [28, 28, 6.8]);
  grid.setExtent(0.5);
  assert.deepEqual([grid.mesh.scale.x, grid.uniforms.uFadeRadius.value], [20, 6]);
});

test('untextured models get a dimmer built-in environment', () => {
  const dark = STUDIO_PRESETS['dark-studio'].environment;
  near(balancedEnvironmentIntensity(dark, true, 1), 0.85, 'textured');
  near(balancedEnvironmentIntensity(dark, false, 1), 0.442, 'untextured');
  near(balancedEnvironmentIntensity(dark, false, 2), 0.884, 'light scale 2');
});

test('presets and the light scale set ambient, key and fill; the rim light stays at 0.62', () => {
  const lights = createStudioLights();
  for (const preset of Object.values(STUDIO_PRESETS)) {
    for (const scale of [0.2, 1, 2.5]) {
      applyLightLevels(lights, preset, scale);
      near(lights.hemisphere.intensity, preset.ambient * scale, 'ambient');
      near(lights.key.intensity, preset.key * scale, 'key');
      near(lights.fill.intensity, preset.fill * scale, 'fill');
      assert.equal(lights.rim.intensity, RIM_INTENSITY);
    }
  }
});

test('the light rig stands around the model at a distance that follows its size', () => {
  const lights = createStudioLights();
  aimLightRig(lights, 10, 0, 3);
  // t = 19, a = 0°.
  assert.deepEqual(lights.key.position.toArray().map((v) => +v.toFixed(9)), [19, 3 + 19.95, 0]);
  assert.deepEqual(lights.fill.position.toArray().map((v) => +v.toFixed(9)), [-18.05, 3 + 6.65, 0]);
  assert.deepEqual(lights.rim.position.toArray().map((v) => +v.toFixed(9)), [0, 3 + 18.05, -16.15]);
  assert.deepEqual(lights.key.target.position.toArray(), [0, 3, 0]);
  const shadow = lights.key.shadow.camera;
  assert.deepEqual([shadow.left, shadow.right, shadow.top, shadow.bottom], [-8.5, 8.5, 8.5, -8.5]);
  near(shadow.near, 0.95, 'shadow near');
  near(shadow.far, 85.5, 'shadow far');

  aimLightRig(lights, 0.1, 90, 0);
  // Small models: t = 2, half size 1, near 0.1.
  const key = lights.key.position;
  near(key.x, 0, 'key x at 90°', 1e-12);
  near(key.y, 2.1, 'key height');
  near(key.z, 2, 'key z at 90°');
  assert.deepEqual([shadow.right, shadow.far], [1, 9]);
  near(shadow.near, 0.1, 'small shadow near');
});

function cameraLooking(from, up = new Vector3(0, 1, 0)) {
  const camera = new PerspectiveCamera();
  camera.up.copy(up);
  camera.position.copy(from);
  camera.lookAt(0, 0, 0);
  return camera.quaternion;
}

test('the view cube shows the faces turned to the camera, nearest last, and hit-tests them', () => {
  const cube = new CubeProjection();

  cube.update(cameraLooking(new Vector3(0, 10, 0.0008)));
  const top = cube.faces.at(-1);
  assert.equal(top.label, 'ВЕРХ');
  near(Math.min(1, (top.z - 0.2) * 1.8), 1, 'label opacity');
  assert.equal(cube.faceAt(59, 59)?.view, 'top');
  assert.equal(cube.faces.some((face) => face.view === 'bottom'), false, 'the far face is not drawn');

  cube.update(new Quaternion());
  assert.equal(cube.faces.at(-1).view, 'front');
  assert.equal(cube.faceAt(59, 59)?.view, 'front');
  assert.equal(cube.faceAt(2, 2), null, 'outside the cube');

  cube.update(cameraLooking(new Vector3(0.75, 0.52, 0.85)));
  assert.deepEqual(cube.faces.map((face) => face.view).sort(), ['front', 'right', 'top']);
  const depths = cube.faces.map((face) => face.z);
  assert.deepEqual(depths, [...depths].sort((a, b) => a - b), 'farthest first');
  // The right face lies right of the centre, the top face above it.
  assert.equal(cube.faceAt(59 + 20, 59 + 5)?.view, 'right');
  assert.equal(cube.faceAt(59, 59 - 25)?.view, 'top');
});
