// Readers of the scene formats: FBX, COLLADA, 3DS, VRML, USD, KMZ, LightWave and MagicaVoxel,
// each through its library reader with what the reader needs done around it.
import { Group } from 'three';
import { FBXLoader } from 'three/addons/loaders/FBXLoader.js';
import { ColladaLoader } from 'three/addons/loaders/ColladaLoader.js';
import { TDSLoader } from 'three/addons/loaders/TDSLoader.js';
import { VRMLLoader } from 'three/addons/loaders/VRMLLoader.js';
import { USDLoader } from 'three/addons/loaders/USDLoader.js';
import { LWOLoader } from 'three/addons/loaders/LWOLoader.js';
import { IFFParser } from 'three/addons/loaders/lwo/IFFParser.js';
import { VOXLoader, buildMesh as buildVoxMesh } from 'three/addons/loaders/VOXLoader.js';
import { normalizeScene } from './normalize-scene.js';
import { prepareFbx } from './fbx-precheck.js';
import { orderLwoLayers } from './lwo-layers.js';
import { isLwob, parseLwob } from './lwob-parser.js';
import { stemOf } from './file-names.js';
import { VRML_BACKGROUND_WARNING, withoutBackgrounds } from './vrml-background.js';
import { composeUsdLayers, isUsdCrate, layerReferences, usdMissingLayersMessage } from './usd-layers.js';
import { decodeText } from './text-decoding.js';
import { loadNamedTexture } from './named-textures.js';
import { groupOf, readKmzPackage } from './kmz-reader.js';
import { UserFacingError } from '../base/user-facing-error.js';
import { missingResourceWarning } from './resource-manager.js';

export const COLLADA_EMPTY_MESSAGE = 'Файл COLLADA не содержит 3D-сцены.';
export const USD_EMPTY_MESSAGE = 'USDLoader вернул пустую сцену';

export async function readFbx({ source, manager }) {
  const loader = new FBXLoader(manager);
  if (source.folderUrl) loader.setResourcePath(source.folderUrl);
  const scene = loader.parse(prepareFbx(await source.readBytes()), source.folderUrl ?? '');
  return { root: normalizeScene(scene, { fbxRepair: true }), animations: scene.animations ?? [] };
}

/**
 * The COLLADA reader scales the scene by the document's unit into metres (a document
 * without a unit is in metres already), so the scene's unit is metres whatever the file used.
 */
export async function readCollada({ source, manager }) {
  const result = new ColladaLoader(manager).parse(await source.readText(), source.folderUrl ?? '');
  if (!result?.scene) throw new UserFacingError(COLLADA_EMPTY_MESSAGE);
  return { root: normalizeScene(result.scene), animations: result.scene.animations ?? [], sourceUnit: 'm' };
}

export async function read3ds({ source, manager }) {
  const loader = new TDSLoader(manager);
  if (source.folderUrl) loader.setResourcePath(source.folderUrl);
  return { root: normalizeScene(await loader.loadAsync(source.url())) };
}

export async function readVrml({ source, manager, warnings }) {
  const { text, removed } = withoutBackgrounds(await source.readText());
  if (removed > 0) warnings.push(VRML_BACKGROUND_WARNING);
  return { root: normalizeScene(new VRMLLoader(manager).parse(text, source.folderUrl ?? '')) };
}

const holdsMeshOrPoints = (object) => {
  let found = false;
  object.traverse((child) => { found ||= Boolean(child.isMesh || child.isPoints); });
  return found;
};

/** A USDA layer naming other layer files is composed with them; anything else as the library reads it. */
export async function readUsd({ source, manager, warnings }) {
  const bytes = await source.readBytes();
  const text = isUsdCrate(bytes) || new Uint8Array(bytes, 0, Math.min(2, bytes.byteLength))[0] === 0x50 ? null : decodeText(bytes);
  let scene;
  if (text !== null && layerReferences(text).all.length > 0) {
    // A dropped layer's references are looked for among the files dropped with it, by name.
    const url = source.folderUrl ? source.url()
      : manager.canResolve() ? `https://dropped-files.invalid/${encodeURIComponent(source.fileName)}` : null;
    const { group, missing } = await composeUsdLayers(text, url, manager);
    if (!holdsMeshOrPoints(group) && missing.length > 0) throw new UserFacingError(usdMissingLayersMessage(missing, !source.folderUrl));
    for (const name of missing) if (!warnings.some((w) => w.includes(name))) warnings.push(missingResourceWarning(name));
    scene = group;
  } else {
    scene = await new Promise((resolve, reject) => new USDLoader(manager).parse(bytes, source.folderUrl ?? '', resolve, reject));
  }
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

export async function readKmz({ source, manager, warnings }) {
  const { scenes, release } = readKmzPackage(await source.readBytes(), manager, warnings);
  for (const scene of scenes) keepZUpFrame(scene);
  const root = normalizeScene(scenes.length === 1 ? scenes[0] : groupOf(scenes));
  await manager.settled();
  release();
  return { root };
}

export const LWOB_PARSER_NAME = 'LWOB Parser';

/**
 * LWO2 and LWO3 go to the library reader, with layers put in parent order and textures looked
 * for in the model's folder; the older LWOB to our own parser.
 */
export async function readLwo(ctx) {
  const { source, manager } = ctx;
  const bytes = await source.readBytes();
  const group = new Group();
  group.name = source.fileName;
  if (isLwob(bytes)) {
    group.add(parseLwob(bytes, stemOf(source.fileName)));
    return { root: normalizeScene(group), loaderName: LWOB_PARSER_NAME };
  }
  const ordered = orderLwoLayers(bytes);
  const result = new LWOLoader(manager).parse(ordered, source.folderUrl ?? '', stemOf(source.fileName));
  for (const mesh of result.meshes ?? []) group.add(mesh);
  applyClassicColourMaps(ctx, group, ordered);
  return { root: normalizeScene(group) };
}

/**
 * The library reader builds LWO2 surfaces without their classic colour texture (a COLR block
 * naming a clip): each such surface gets the clip's image as its colour map.
 */
function applyClassicColourMaps(ctx, group, bytes) {
  const tree = new IFFParser().parse(bytes);
  if (tree.format !== 'LWO2') return;
  const textures = new Map();
  group.traverse((object) => {
    if (!object.isMesh) return;
    for (const material of [object.material].flat()) {
      const surface = tree.materials?.[material?.name];
      if (!surface || material.map || surface.textureChannel !== 'COLR' || !object.geometry.getAttribute('uv')) continue;
      const clip = tree.textures?.find((entry) => entry.index === surface.imageIndex);
      if (!clip?.fileName) continue;
      if (!textures.has(clip.fileName)) textures.set(clip.fileName, loadNamedTexture(ctx, clip.fileName));
      material.map = textures.get(clip.fileName);
      material.needsUpdate = true;
    }
  });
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
