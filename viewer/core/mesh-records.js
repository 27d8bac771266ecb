// The shown meshes of a model as flat records for the kernel: local positions, indices and
// the world matrix. A mesh counts when it and every ancestor are visible and it has at least
// three vertices.
import { BufferAttribute } from 'three';

/** True when the object and all its ancestors are visible. */
export function isShown(object) {
  for (let o = object; o; o = o.parent) if (!o.visible) return false;
  return true;
}

// Interleaved or non-float positions are copied out; plain float ones are used as they are.
function positionArray(attribute) {
  if (attribute instanceof BufferAttribute && attribute.array instanceof Float32Array && attribute.itemSize === 3 && !attribute.normalized) {
    return attribute.array.length === attribute.count * 3 ? attribute.array : attribute.array.subarray(0, attribute.count * 3);
  }
  const out = new Float32Array(attribute.count * 3);
  for (let i = 0; i < attribute.count; i += 1) {
    out[3 * i] = attribute.getX(i);
    out[3 * i + 1] = attribute.getY(i);
    out[3 * i + 2] = attribute.getZ(i);
  }
  return out;
}

function indexArray(index) {
  if (!index) return null;
  return index.array instanceof Uint32Array ? index.array.subarray(0, index.count) : Uint32Array.from(index.array.subarray(0, index.count));
}

/**
 * [{ mesh, positions, indices (Uint32Array | null), matrix (16, column-major) }] for every shown
 * mesh under root, in traversal order; world matrices are brought up to date first.
 */
export function shownMeshRecords(root) {
  const records = [];
  if (!root) return records;
  root.updateWorldMatrix(true, true);
  root.traverse((object) => {
    if (!object.isMesh || !object.geometry || !isShown(object)) return;
    const position = object.geometry.getAttribute('position');
    if (!position || position.count < 3) return;
    const indices = indexArray(object.geometry.getIndex());
    if (indices ? indices.length < 3 : position.count < 3) return;
    records.push({ mesh: object, positions: positionArray(position), indices, matrix: object.matrixWorld.elements });
  });
  return records;
}
