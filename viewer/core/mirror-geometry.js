// Mirroring baked into geometry: a copy of a geometry with every position reflected, triangle
// winding restored (a reflection turns it inside out) and normals turned with the reflection,
// so the mirrored surface still faces outwards. Point clouds and lines are plain positions.
import { Matrix4, Vector3 } from 'three';

const AXES = Object.freeze({ x: new Vector3(-1, 1, 1), y: new Vector3(1, -1, 1), z: new Vector3(1, 1, -1) });

/** The world reflection across the plane through the origin normal to `axis` ("x", "y" or "z"). */
export function worldMirror(axis) {
  const scale = AXES[axis];
  if (!scale) throw new TypeError(`Unknown mirror axis: ${axis}`);
  return new Matrix4().makeScale(scale.x, scale.y, scale.z);
}

/** The same reflection in an object's own frame: W⁻¹ × S × W. */
export function localMirror(worldMatrix, mirror) {
  return worldMatrix.clone().invert().multiply(mirror).multiply(worldMatrix);
}

function swapTriangleWinding(geometry) {
  if (geometry.index) {
    const index = geometry.index.array;
    for (let t = 0; t + 2 < index.length; t += 3) {
      const second = index[t + 1];
      index[t + 1] = index[t + 2];
      index[t + 2] = second;
    }
    geometry.index.needsUpdate = true;
    return;
  }
  for (const attribute of Object.values(geometry.attributes)) {
    if (attribute.isInterleavedBufferAttribute) continue;
    const { array, itemSize } = attribute;
    for (let v = 0; v + 2 < attribute.count; v += 3) {
      for (let k = 0; k < itemSize; k++) {
        const b = (v + 1) * itemSize + k;
        const c = (v + 2) * itemSize + k;
        const second = array[b];
        array[b] = array[c];
        array[c] = second;
      }
    }
    attribute.needsUpdate = true;
  }
}

/**
 * A mirrored copy of `geometry` under the local reflection `matrix`. For triangle meshes
 * (`triangles` true) the winding is swapped back and missing normals are computed.
 */
export function mirroredCopy(geometry, matrix, triangles) {
  const copy = geometry.clone();
  // applyMatrix4 moves positions and turns normals (and tangents) by the normal matrix.
  copy.applyMatrix4(matrix);
  if (triangles) {
    swapTriangleWinding(copy);
    if (!copy.getAttribute('normal')) copy.computeVertexNormals();
  }
  copy.computeBoundingBox();
  copy.computeBoundingSphere();
  return copy;
}
