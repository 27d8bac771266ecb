// A mesh rebuilt by the heavy-geometry worker (reduced or repaired) as a three.js geometry: its
// arrays as attributes and index, its draw groups for a mesh drawn with a material list (one
// group over everything with material 0 when the reply carries none), bounds computed.
import { BufferAttribute, BufferGeometry } from 'three';

/**
 * entry: { positions, normals, uvs, colors, indices (null: not indexed), groups (null or a list
 * of { start, count, materialIndex }) }; materialList: the mesh is drawn with a material list.
 */
export function geometryFromEntry(entry, { materialList = false } = {}) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(entry.positions, 3));
  if (entry.normals) geometry.setAttribute('normal', new BufferAttribute(entry.normals, 3));
  if (entry.uvs) geometry.setAttribute('uv', new BufferAttribute(entry.uvs, 2));
  if (entry.colors) geometry.setAttribute('color', new BufferAttribute(entry.colors, 3));
  if (entry.indices) geometry.setIndex(new BufferAttribute(entry.indices, 1));
  if (materialList) {
    const all = entry.indices ? entry.indices.length : entry.positions.length / 3;
    const groups = entry.groups?.length ? entry.groups : [{ start: 0, count: all, materialIndex: 0 }];
    for (const { start, count, materialIndex } of groups) geometry.addGroup(start, count, materialIndex);
  }
  geometry.computeBoundingBox();
  geometry.computeBoundingSphere();
  return geometry;
}
