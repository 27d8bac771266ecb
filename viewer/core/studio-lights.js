// The four studio lights and the rig that follows the model size and the key-light angle.
import { DirectionalLight, HemisphereLight } from 'three';

export const RIM_INTENSITY = 0.62;

export function createStudioLights() {
  const hemisphere = new HemisphereLight(0xF1F5F9, 0x1E2025, 0.28);
  const key = new DirectionalLight(0xFFFAF2, 1.52);
  key.position.set(6, 10, 7);
  key.castShadow = true;
  key.shadow.mapSize.set(2048, 2048);
  key.shadow.bias = -0.0004;
  key.shadow.normalBias = 0.025;
  const fill = new DirectionalLight(0xD0E0F5, 0.32);
  fill.position.set(-7, 3, -5);
  const rim = new DirectionalLight(0xE2EAF5, RIM_INTENSITY);
  rim.position.set(-2, 7, -9);
  for (const light of [hemisphere, key, fill, rim]) light.userData.__viewerHelper = true;
  return { hemisphere, key, fill, rim };
}

/** Preset light levels times the user's light scale; the rim light never changes. */
export function applyLightLevels(lights, preset, scale) {
  lights.hemisphere.intensity = preset.ambient * scale;
  lights.key.intensity = preset.key * scale;
  lights.fill.intensity = preset.fill * scale;
}

/**
 * Re-aims the rig around a model of diagonal `e` whose centre height is `centerY`; the key light
 * looks at the model centre and its shadow camera covers the model.
 */
export function aimLightRig(lights, e, angleDeg, centerY) {
  const t = Math.max(1.9 * e, 2);
  const a = angleDeg * Math.PI / 180;
  const cos = Math.cos(a);
  const sin = Math.sin(a);
  const { key, fill, rim } = lights;
  key.position.set(t * cos, centerY + 1.05 * t, t * sin);
  fill.position.set(-0.95 * t * cos, centerY + 0.35 * t, -0.95 * t * sin);
  rim.position.set(0.85 * t * sin, centerY + 0.95 * t, -0.85 * t * cos);
  key.target.position.set(0, centerY, 0);
  key.target.updateMatrixWorld();
  const h = Math.max(0.85 * e, 1);
  const shadowCamera = key.shadow.camera;
  shadowCamera.left = -h;
  shadowCamera.right = h;
  shadowCamera.top = h;
  shadowCamera.bottom = -h;
  shadowCamera.near = Math.max(0.05 * t, 0.01);
  shadowCamera.far = 4.5 * t;
  shadowCamera.updateProjectionMatrix();
}
