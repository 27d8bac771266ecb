// Library readers of the scene formats: FBX, COLLADA, 3DS, VRML, USD, KMZ, LightWave and
// MagicaVoxel.
import { Group } from 'three';
import { FBXLoader } from 'three/addons/loaders/FBXLoader.js';
import { ColladaLoader } from 'three/addons/loaders/ColladaLoader.js';
import { TDSLoader } from 'three/addons/loaders/TDSLoader.js';
import { VRMLLoader } from 'three/addons/loaders/VRMLLoader.js';
import { USDLoader } from 'three/addons/loaders/USDLoader.js';
import { KMZLoader } from 'three/addons/loaders/KMZLoader.js';
import { LWOLoader } from 'three/addons/loaders/LWOLoader.js';
import { VOXLoader, buildMesh as buildVoxMesh } from 'three/addons/loaders/VOXLoader.js';
import { normalizeScene } from './normalize-scene.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const COLLADA_EMPTY_MESSAGE = 'Файл COLLADA не содержит 3D-сцены.';
export const USD_EMPTY_MESSAGE = 'USDLoader вернул пустую сцену';

export async function readFbx({ source, manager }) {
  const loader = new FBXLoader(manager);
  if (source.folderUrl) loader.setResourcePath(source.folderUrl);
  const scene = await loader.loadAsync(source.url());
  return { root: normalizeScene(scene, { fbxRepair: true }), animations: scene.animations ?? [] };
}

/**
 * The COLLADA reader scales the scene by the document's unit into metres (a document
 * without a unit is in metres already), so the scene's unit is metres whatever the file used.
 */
export async function readCollada({ source, manager }) {
  const result = await new ColladaLoader(manager).loadAsync(source.url());
  if (!result?.scene) throw new UserFacingError(COLLADA_EMPTY_MESSAGE);
  return { root: normalizeScene(result.scene), animations: result.scene.animations ?? [], sourceUnit: 'm' };
}

export async function read3ds({ source, manager }) {
  const loader = new TDSLoader(manager);
  if (source.folderUrl) loader.setResourcePath(source.folderUrl);
  return { root: normalizeScene(await loader.loadAsync(source.url())) };
}

export async function readVrml({ source, manager }) {
  return { root: normalizeScene(await new VRMLLoader(manager).loadAsync(source.url())) };
}

const holdsMeshOrPoints = (object) => {
  let found = false;
  object.traverse((child) => { found ||= Boolean(child.isMesh || child.isPoints); });
  return found;
};

export async function readUsd({ source, manager }) {
  const scene = await new USDLoader(manager).loadAsync(source.url());
  if (!scene || !holdsMeshOrPoints(scene)) throw new UserFacingError(USD_EMPTY_MESSAGE);
  return { root: normalizeScene(scene) };
}

/**
 * KMZ models are Z-up and are reported so; the COLLADA reader inside the KMZ reader turns a
 * Z-up document upright itself, so that turn is undone, or the viewer would turn it twice.
 */
function keepZUpFrame(scene) {
  const { x, y, z } = scene.rotation;
  if (Math.abs(x + Math.PI / 2) < 1e-9 && y === 0 && z === 0) scene.rotation.set(0, 0, 0);
}

export async function readKmz({ source, manager }) {
  const result = await new KMZLoader(manager).loadAsync(source.url());
  if (!result?.scene) return { root: null };
  keepZUpFrame(result.scene);
  return { root: normalizeScene(result.scene) };
}

export async function readLwo({ source, manager }) {
  const result = await new LWOLoader(manager).loadAsync(source.url());
  const group = new Group();
  group.name = source.fileName;
  for (const mesh of result.meshes ?? []) group.add(mesh);
  return { root: normalizeScene(group) };
}

export async function readVox({ source, manager }) {
  const result = await new VOXLoader(manager).loadAsync(source.url());
  const group = new Group();
  group.name = source.fileName;
  if (result?.isObject3D) group.add(result);
  else if (result?.scene?.isObject3D) group.add(result.scene);
  else for (const chunk of result?.chunks ?? []) group.add(buildVoxMesh(chunk));
  return { root: normalizeScene(group) };
}
