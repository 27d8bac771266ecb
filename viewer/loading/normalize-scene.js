// The common pass over every loaded scene: one root group, shadows, crease-angle normals
// where a mesh has none, a usable material on every mesh, the light-grey tuning, the FBX
// material repair, and the release of image memory held by temporary blob URLs.
import { Group } from 'three';
import { createDefaultMeshMaterial } from './default-material.js';
import { applyCreaseNormals, CREASE_ANGLE_DEG } from './crease-normals.js';
import { releaseBlobImages } from './release-blob-images.js';

const TUNED_GREY = 0x828894;

/**
 * Turns exporters' default near-white materials into a readable grey. Skipped for meshes with
 * vertex colours and for materials with a colour or emissive map.
 */
export function tuneLightGrey(material, hasVertexColours) {
  if (hasVertexColours || !material) return;
  if (!(material.isMeshStandardMaterial || material.isMeshPhysicalMaterial || material.isMeshPhongMaterial)) return;
  if (material.map || material.emissiveMap || !material.color) return;
  const { r, g, b } = material.color;
  const hi = Math.max(r, g, b);
  const lo = Math.min(r, g, b);
  if (!(lo > 0.62 && hi - lo < 0.06)) return;
  material.color.setHex(TUNED_GREY);
  if (typeof material.roughness === 'number') material.roughness = Math.min(0.52, Math.max(0.38, material.roughness));
  if (typeof material.metalness === 'number' && material.metalness < 0.08) material.metalness = 0.1;
}

/** FBX exporters leave some materials fully transparent or with a broken shininess. */
function repairFbxMaterial(material) {
  if (material.opacity === 0 && !material.alphaMap) {
    material.opacity = 1;
    material.transparent = false;
  }
  if (typeof material.shininess === 'number' && !Number.isFinite(material.shininess)) material.shininess = 30;
}

function normalizeMesh(mesh, fbxRepair) {
  mesh.castShadow = true;
  mesh.receiveShadow = true;
  const { geometry } = mesh;
  if (geometry && !geometry.getAttribute('normal')) applyCreaseNormals(geometry, CREASE_ANGLE_DEG);
  const hasVertexColours = Boolean(geometry?.getAttribute('color'));
  const hadList = Array.isArray(mesh.material);
  const materials = (hadList ? mesh.material : [mesh.material]).map((material) => {
    if (!material) return createDefaultMeshMaterial(hasVertexColours);
    if (fbxRepair) repairFbxMaterial(material);
    tuneLightGrey(material, hasVertexColours);
    releaseBlobImages(material);
    return material;
  });
  if (hadList && !(geometry?.groups?.length > 0)) {
    mesh.material = materials[0] ?? createDefaultMeshMaterial(hasVertexColours);
  } else {
    mesh.material = hadList ? materials : materials[0];
  }
}

/** Puts the scene under a new root group and normalizes every mesh in it. */
export function normalizeScene(scene, { fbxRepair = false } = {}) {
  const root = new Group();
  root.name = scene.name || 'Model';
  root.add(scene);
  scene.traverse((object) => {
    if (object.isMesh) normalizeMesh(object, fbxRepair);
  });
  return root;
}
