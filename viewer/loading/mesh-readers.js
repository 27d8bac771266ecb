// Library readers of the print and mesh formats: PLY, OBJ with its companion MTL, 3MF and AMF
// (STL has its own reader in stl/).
import { FileLoader } from 'three';
import { PLYLoader } from 'three/addons/loaders/PLYLoader.js';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';
import { MTLLoader } from 'three/addons/loaders/MTLLoader.js';
import { ThreeMFLoader } from 'three/addons/loaders/3MFLoader.js';
import { AMFLoader } from 'three/addons/loaders/AMFLoader.js';
import { checkSiblingMtl } from '../host/host-bridge.js';
import { normalizeScene } from './normalize-scene.js';
import { buildPlyObject } from './ply-rule.js';
import { stemOf } from './file-names.js';
import { localFileUrl } from './local-file-url.js';
import { decodeText, withUtf8Header } from './text-decoding.js';
import { mtllibNames, normalizeMtl } from './mtl-text.js';
import { applyColourMap, loadNamedTexture } from './named-textures.js';

export const MTL_FAILED_WARNING = 'Не удалось загрузить сопутствующий MTL-файл; применён базовый материал.';

const isAsciiPly = (header) => /^format[ \t]+ascii\b/m.test(header);

/** The texture a PLY header names in a "comment TextureFile" line, or null. */
function plyTextureFile(bytes) {
  const head = new TextDecoder('latin1').decode(new Uint8Array(bytes, 0, Math.min(4096, bytes.byteLength)));
  return /^[ \t]*comment[ \t]+TextureFile[ \t]+(.+?)[ \t]*\r?$/im.exec(head.split('end_header')[0])?.[1] ?? null;
}

export async function readPly(ctx) {
  const { source, manager } = ctx;
  const bytes = withUtf8Header(await source.readBytes(), 'end_header', isAsciiPly);
  const geometry = new PLYLoader(manager).parse(bytes);
  const root = buildPlyObject(geometry, source.fileName, bytes);
  const textureFile = plyTextureFile(bytes);
  if (textureFile && geometry.getAttribute('uv')) applyColourMap(root, loadNamedTexture(ctx, textureFile));
  return { root };
}

/**
 * The OBJ's companion MTL: on disk, what the host names; for a dropped file, the first of its
 * mtllib names (or its stem with .mtl) among the files dropped with it. Null when none.
 */
async function companionMtl({ source, request }, objText) {
  if (source.path) {
    const mtlPath = await checkSiblingMtl(source.path);
    if (typeof mtlPath !== 'string' || !mtlPath) return null;
    const url = localFileUrl(mtlPath);
    return { url, folder: url.slice(0, url.lastIndexOf('/') + 1) };
  }
  const wanted = [...mtllibNames(objText), `${stemOf(source.fileName)}.mtl`].map((name) => name.toLowerCase());
  const file = request.sideFiles.find((side) => wanted.includes(side.name.toLowerCase()));
  return file ? { file, folder: '' } : null;
}

/** Materials of the OBJ's companion MTL, or null when there is none or it fails to load. */
async function companionMaterials(ctx, objText) {
  const { manager, status, warnings } = ctx;
  const mtl = await companionMtl(ctx, objText);
  if (!mtl) return null;
  status('Загрузка материалов MTL…');
  try {
    let bytes;
    if (mtl.file) bytes = await mtl.file.arrayBuffer();
    else {
      manager.ownFiles.add(mtl.url);
      manager.ownFiles.add(manager.resolveURL(mtl.url));
      bytes = await new FileLoader(manager).setResponseType('arraybuffer').loadAsync(mtl.url);
    }
    const materials = new MTLLoader(manager).parse(normalizeMtl(decodeText(bytes)), mtl.folder);
    materials.preload();
    return materials;
  } catch {
    warnings.push(MTL_FAILED_WARNING);
    return null;
  }
}

export async function readObj(ctx) {
  const loader = new OBJLoader(ctx.manager);
  const text = await ctx.source.readText();
  const materials = await companionMaterials(ctx, text);
  if (materials) loader.setMaterials(materials);
  return { root: normalizeScene(loader.parse(text)) };
}

export async function read3mf({ source, manager }) {
  return { root: normalizeScene(await new ThreeMFLoader(manager).loadAsync(source.url())) };
}

export async function readAmf({ source, manager }) {
  return { root: normalizeScene(await new AMFLoader(manager).loadAsync(source.url())) };
}
