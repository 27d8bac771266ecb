// Library readers of the print and mesh formats: PLY, OBJ with its companion MTL, 3MF and AMF
// (STL has its own reader in stl/).
import { PLYLoader } from 'three/addons/loaders/PLYLoader.js';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';
import { MTLLoader } from 'three/addons/loaders/MTLLoader.js';
import { ThreeMFLoader } from 'three/addons/loaders/3MFLoader.js';
import { AMFLoader } from 'three/addons/loaders/AMFLoader.js';
import { checkSiblingMtl } from '../host/host-bridge.js';
import { normalizeScene } from './normalize-scene.js';
import { buildPlyObject } from './ply-rule.js';
import { localFileUrl } from './local-file-url.js';

export const MTL_FAILED_WARNING = 'Не удалось загрузить сопутствующий MTL-файл; применён базовый материал.';

export async function readPly({ source, manager }) {
  const bytes = await source.readBytes();
  const geometry = new PLYLoader(manager).parse(bytes);
  return { root: buildPlyObject(geometry, source.fileName, bytes) };
}

/** Materials of the OBJ's companion MTL, or null when there is none or it fails to load. */
async function companionMaterials({ source, manager, status, warnings }) {
  if (!source.path) return null;
  const mtlPath = await checkSiblingMtl(source.path);
  if (typeof mtlPath !== 'string' || !mtlPath) return null;
  status('Загрузка материалов MTL…');
  try {
    const mtlUrl = localFileUrl(mtlPath);
    manager.ownFiles.add(mtlUrl);
    manager.ownFiles.add(manager.resolveURL(mtlUrl));
    const loader = new MTLLoader(manager).setResourcePath(mtlUrl.slice(0, mtlUrl.lastIndexOf('/') + 1));
    const materials = await loader.loadAsync(mtlUrl);
    materials.preload();
    return materials;
  } catch {
    warnings.push(MTL_FAILED_WARNING);
    return null;
  }
}

export async function readObj(ctx) {
  const loader = new OBJLoader(ctx.manager);
  const materials = await companionMaterials(ctx);
  if (materials) loader.setMaterials(materials);
  return { root: normalizeScene(await loader.loadAsync(ctx.source.url())) };
}

export async function read3mf({ source, manager }) {
  return { root: normalizeScene(await new ThreeMFLoader(manager).loadAsync(source.url())) };
}

export async function readAmf({ source, manager }) {
  return { root: normalizeScene(await new AMFLoader(manager).loadAsync(source.url())) };
}
