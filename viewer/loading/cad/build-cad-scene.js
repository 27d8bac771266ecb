// Turns the CAD worker's reply into a scene group: one mesh per tessellated shape, face colours
// as material slots, and the file's assembly tree as nested groups holding shallow copies of
// the meshes it names.
import { BufferAttribute, BufferGeometry, Group, Mesh } from 'three';
import { cadBaseMaterial, cadColor, cadColorKey, cadColorMaterial } from './cad-materials.js';
import { cadDrawGroups } from './cad-draw-groups.js';
import { UserFacingError } from '../../base/user-facing-error.js';

export const EMPTY_CAD_MESSAGE = 'CAD-файл не содержит тесселируемых твёрдых тел или поверхностей.';

function trimmedName(name) {
  return typeof name === 'string' ? name.trim() : '';
}

/** Face-colour slots and draw groups; nothing when no face carries a colour. */
function applyFaceColours(geometry, faces, baseMaterial) {
  const faceColours = faces.map((face) => cadColor(face?.color));
  if (!faceColours.some(Boolean)) return null;
  const materials = [baseMaterial];
  const slotOfKey = new Map();
  const slots = faceColours.map((color) => {
    if (!color) return 0;
    const key = cadColorKey(color);
    if (!slotOfKey.has(key)) {
      slotOfKey.set(key, materials.length);
      materials.push(cadColorMaterial(color));
    }
    return slotOfKey.get(key);
  });
  const triangleCount = Math.floor(geometry.index.count / 3);
  for (const group of cadDrawGroups(faces, slots, triangleCount)) {
    geometry.addGroup(group.start, group.count, group.materialIndex);
  }
  return materials;
}

/** The mesh of reply mesh number `number`, or null when it has no positions. */
export function buildCadMesh(replyMesh, number) {
  const position = replyMesh?.position;
  if (!position || position.length === 0) return null;
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(position, 3));
  const normal = replyMesh.normal;
  if (normal && normal.length === position.length) geometry.setAttribute('normal', new BufferAttribute(normal, 3));
  const index = replyMesh.index;
  if (index && index.length > 0) geometry.setIndex(new BufferAttribute(index, 1));
  if (!geometry.getAttribute('normal')) geometry.computeVertexNormals();

  const baseMaterial = cadBaseMaterial(cadColor(replyMesh.color));
  const faces = Array.isArray(replyMesh.brep_faces) ? replyMesh.brep_faces : [];
  const faceMaterials = geometry.index ? applyFaceColours(geometry, faces, baseMaterial) : null;

  const mesh = new Mesh(geometry, faceMaterials ?? baseMaterial);
  mesh.name = trimmedName(replyMesh.name) || `Деталь ${number + 1}`;
  mesh.castShadow = true;
  mesh.receiveShadow = true;
  return mesh;
}

/** The assembly tree as groups; marks in `used` every mesh a node placed. */
function buildHierarchy(replyRoot, meshes, used, modelName) {
  const root = new Group();
  const stack = [{ node: replyRoot, group: root, top: true }];
  while (stack.length > 0) {
    const { node, group, top } = stack.pop();
    group.name = trimmedName(node.name) || (top ? modelName : 'Сборка');
    for (const meshNumber of Array.isArray(node.meshes) ? node.meshes : []) {
      const mesh = meshes[meshNumber];
      if (!mesh) continue;
      group.add(mesh.clone()); // shares geometry and materials with every other instance
      used.add(mesh);
    }
    for (const child of Array.isArray(node.children) ? node.children : []) {
      if (!child) continue;
      const childGroup = new Group();
      group.add(childGroup);
      stack.push({ node: child, group: childGroup, top: false });
    }
  }
  return root;
}

/** Scene group of a successful reply ({ root, meshes }); fails when nothing was tessellated. */
export function buildCadScene(result, modelName = 'CAD Model') {
  const replyMeshes = Array.isArray(result?.meshes) ? result.meshes : [];
  const meshes = replyMeshes.map((replyMesh, number) => buildCadMesh(replyMesh, number));
  if (!meshes.some(Boolean)) throw new UserFacingError(EMPTY_CAD_MESSAGE);

  const replyRoot = result.root;
  const hasTree = replyRoot && (replyRoot.meshes?.length > 0 || replyRoot.children?.length > 0);
  const used = new Set();
  let root;
  if (hasTree) {
    root = buildHierarchy(replyRoot, meshes, used, modelName);
  } else {
    root = new Group();
    root.name = modelName;
  }
  for (const mesh of meshes) {
    if (mesh && !used.has(mesh)) root.add(mesh);
  }
  return root;
}
