// Textures a model names by file where its library reader does not load them itself (a PLY
// header comment, a classic LWO2 colour map): read beside the model on disk or among the
// files dropped with it, and otherwise reported missing without any request.
import { SRGBColorSpace, TextureLoader } from 'three';
import { missingResourceWarning } from './resource-manager.js';

/** The file name a texture reference ends in, whatever separators its author's system used. */
export function textureFileName(reference) {
  return String(reference).trim().split(/[\\/:]/).pop().trim();
}

/** The colour texture named `reference`, or null (with a warning) when it cannot be looked for. */
export function loadNamedTexture({ manager, source, warnings }, reference) {
  const name = textureFileName(reference);
  if (!name) return null;
  if (!manager.canResolve()) {
    const warning = missingResourceWarning(name);
    if (!warnings.includes(warning)) warnings.push(warning);
    return null;
  }
  const texture = new TextureLoader(manager).setPath(source.folderUrl ?? '').load(encodeURIComponent(name));
  texture.colorSpace = SRGBColorSpace;
  texture.name = name;
  return texture;
}

/** Gives every material of `object` without a colour map the texture. */
export function applyColourMap(object, texture) {
  if (!texture) return;
  object.traverse((child) => {
    if (!child.isMesh || !child.geometry.getAttribute('uv')) return;
    for (const material of [child.material].flat()) {
      if (!material || material.map) continue;
      material.map = texture;
      material.needsUpdate = true;
    }
  });
}
