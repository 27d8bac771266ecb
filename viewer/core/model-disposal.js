// Frees the GPU resources of a model tree: every geometry, material and texture map in it,
// except the viewer's own shared materials and textures flagged `__sharedStaticTex`.

const TEXTURE_SLOTS = [
  'map', 'normalMap', 'roughnessMap', 'metalnessMap', 'aoMap', 'emissiveMap', 'alphaMap', 'bumpMap', 'specularMap',
];

function disposeMaterial(material, sharedMaterials) {
  if (!material || sharedMaterials.has(material)) return;
  for (const slot of TEXTURE_SLOTS) {
    const texture = material[slot];
    if (texture && !texture.userData?.__sharedStaticTex) texture.dispose();
  }
  material.dispose();
}

/**
 * Disposes everything under `root` and the extra geometries given (loaded originals kept aside
 * while an edited copy is shown). `sharedMaterials` is a set of materials that must survive.
 */
export function disposeObjectTree(root, sharedMaterials = new Set(), extraGeometries = []) {
  root.traverse((object) => {
    object.geometry?.dispose();
    const { material } = object;
    if (Array.isArray(material)) {
      for (const entry of material) disposeMaterial(entry, sharedMaterials);
    } else {
      disposeMaterial(material, sharedMaterials);
    }
  });
  for (const geometry of extraGeometries) geometry.dispose();
}
