// glTF/GLB reading on a load's manager, with one Draco decoder for the viewer's life
// (decoder files under /wasm/draco/) and the meshopt decoder. Also reads every GLB that the
// Blender conversion produces.
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { DRACOLoader } from 'three/addons/loaders/DRACOLoader.js';
import { MeshoptDecoder } from 'three/addons/libs/meshopt_decoder.module.js';
import { normalizeScene } from './normalize-scene.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const DRACO_DECODER_PATH = '/wasm/draco/';

let dracoLoader = null;

function sharedDracoLoader() {
  dracoLoader ??= new DRACOLoader().setDecoderPath(DRACO_DECODER_PATH);
  return dracoLoader;
}

export const gltfMissingBufferMessage = (name, dropped) => (dropped
  ? `Файл glTF хранит геометрию в отдельном файле «${name}», которого нет среди открытых: `
    + 'откройте его вместе с моделью или перетащите всю папку.'
  : `Файл glTF хранит геометрию в отдельном файле «${name}», а его нет рядом с моделью.`);

/** Loads a glTF/GLB URL; returns the normalized root and the animation clips. */
export async function readGltf(url, manager) {
  const loader = new GLTFLoader(manager);
  loader.setDRACOLoader(sharedDracoLoader());
  loader.setMeshoptDecoder(MeshoptDecoder);
  let gltf;
  try {
    gltf = await loader.loadAsync(url);
  } catch (error) {
    const buffer = /Failed to load buffer "([^"]+)"/.exec(error?.message ?? '');
    if (!buffer) throw error;
    throw new UserFacingError(gltfMissingBufferMessage(buffer[1].split(/[\\/]/).pop(), url.startsWith('blob:')), { cause: error });
  }
  const scene = gltf.scene ?? gltf.scenes?.[0];
  if (!scene) throw new UserFacingError('Файл glTF не содержит сцены.');
  return { root: normalizeScene(scene), animations: gltf.animations ?? [] };
}
