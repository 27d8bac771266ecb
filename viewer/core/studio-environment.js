// Image-based lighting: the built-in room environment, the balance that keeps plain colours from
// washing out, and user HDRI maps (Radiance HDR or OpenEXR).
import { EquirectangularReflectionMapping } from 'three';
import { EXRLoader } from 'three/addons/loaders/EXRLoader.js';
import { HDRLoader } from 'three/addons/loaders/HDRLoader.js';
import { prefilterRoom, roomFilterKey, roomFromLevels, roomLevelsLength } from './room-prefilter.js';

const ROOM_BLUR_SIGMA = 0.04;
const UNTEXTURED_ENVIRONMENT_FACTOR = 0.52;
// In software rendering the room is filtered at half the face size (every level, so each
// roughness keeps its lobe), with a quarter of the samples for its sharp levels: a fraction of
// the work, and the light on the surfaces of loaded models (roughness 0.38–0.52) stays the same.
const ROOM_FILTER = Object.freeze({ faceSize: 256, roughestFaceSize: 8, ggxSamples: 256, blurSigma: ROOM_BLUR_SIGMA });
const SOFTWARE_ROOM_FILTER = Object.freeze({ faceSize: 128, roughestFaceSize: 4, ggxSamples: 64, blurSigma: ROOM_BLUR_SIGMA });

/** The key and the length in half floats of the kept software room (see room-store.js). */
export const storedRoomKey = () => roomFilterKey(SOFTWARE_ROOM_FILTER);
export const storedRoomLength = () => roomLevelsLength(SOFTWARE_ROOM_FILTER);

/**
 * The built-in studio room, pre-filtered: `{ environment, drawn }`, the environment having
 * `texture` and `dispose()`. In software rendering `stored` texels of an earlier start (of
 * storedRoomKey) are uploaded instead of drawing it again when they fit.
 */
export function createRoomEnvironment(renderer, { software = false, stored = null } = {}) {
  if (software && stored) {
    try {
      return { environment: roomFromLevels(stored, SOFTWARE_ROOM_FILTER), drawn: false };
    } catch (error) {
      console.warn(error);
    }
  }
  return { environment: prefilterRoom(renderer, software ? SOFTWARE_ROOM_FILTER : ROOM_FILTER), drawn: true };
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
