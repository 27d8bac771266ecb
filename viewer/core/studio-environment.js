// Image-based lighting: the built-in room environment, the balance that keeps plain colours from
// washing out, and user HDRI maps (Radiance HDR or OpenEXR).
import { EquirectangularReflectionMapping } from 'three';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';
import { EXRLoader } from 'three/addons/loaders/EXRLoader.js';
import { HDRLoader } from 'three/addons/loaders/HDRLoader.js';

const ROOM_BLUR_SIGMA = 0.04;
const UNTEXTURED_ENVIRONMENT_FACTOR = 0.52;

/** Pre-filtered built-in studio room; the source scene is freed at once. */
export function createRoomEnvironment(pmrem) {
  const room = new RoomEnvironment();
  const target = pmrem.fromScene(room, ROOM_BLUR_SIGMA);
  room.dispose();
  return target;
}

/** Environment intensity without a custom HDRI. */
export function balancedEnvironmentIntensity(presetEnvironment, modelHasTextures, lightScale) {
  return presetEnvironment * (modelHasTextures ? 1 : UNTEXTURED_ENVIRONMENT_FACTOR) * lightScale;
}

/** Reads an equirectangular HDRI and pre-filters it; the source texture is freed. */
export async function loadHdriEnvironment(pmrem, url, extension) {
  const loader = String(extension).toLowerCase() === 'exr' ? new EXRLoader() : new HDRLoader();
  let texture;
  try {
    texture = await loader.loadAsync(url);
  } catch (cause) {
    throw new Error(`не удалось прочитать карту окружения (${cause?.message || cause})`, { cause });
  }
  texture.mapping = EquirectangularReflectionMapping;
  try {
    return pmrem.fromEquirectangular(texture);
  } finally {
    texture.dispose();
  }
}
