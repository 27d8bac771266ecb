// WorkerMeshRecords for the heavy-geometry worker: private copies of each mesh's positions,
// normals, UVs, colours, index and draw groups with its world matrix, the buffers to transfer,
// and the bake of a multi-material solid's group colours into vertex colours.
import { Color } from 'three';

const MIN_POSITIONS = 3;
const MIN_INDEX_ENTRIES = 3;
const BAKE_DEFAULT = 0.7;
const BAKE_NO_COLOR = 0x9fb4cc;

// A private float32 copy with `size` components per item: a block copy for plain storage,
// component by component otherwise (normalised, interleaved, other item size).
function attributeCopy(attribute, size) {
  const n = attribute.count * size;
  if (!attribute.isInterleavedBufferAttribute && !attribute.normalized && attribute.itemSize === size &&
      attribute.array instanceof Float32Array) {
    return attribute.array.slice(0, n);
  }
  const out = new Float32Array(n);
  const components = Math.min(size, attribute.itemSize);
  for (let i = 0; i < attribute.count; i += 1) {
    for (let c = 0; c < components; c += 1) out[i * size + c] = attribute.getComponent(i, c);
  }
  return out;
}

/**
 * Group colours of a multi-material mesh without base-colour or emissive maps, as r, g, b per
 * vertex (0.7 where no group reaches), or null when the mesh does not qualify.
 */
export function tryBakeSolidMultiMaterialColors(mesh, geometry = mesh.geometry, recordedMaterial = null) {
  const material = recordedMaterial ?? mesh.material;
  const groups = geometry?.groups ?? [];
  if (!Array.isArray(material) || groups.length === 0) return null;
  if (material.some((m) => m?.map || m?.emissiveMap)) return null;
  const position = geometry.getAttribute('position');
  if (!position) return null;
  const colors = new Float32Array(position.count * 3).fill(BAKE_DEFAULT);
  const index = geometry.index;
  const limit = index ? index.count : position.count;
  const color = new Color();
  for (const group of groups) {
    const m = material[group.materialIndex ?? 0];
    if (m?.color) color.copy(m.color);
    else color.setHex(BAKE_NO_COLOR);
    const end = Math.min(limit, group.start + group.count);
    for (let i = Math.max(0, group.start); i < end; i += 1) {
      const v = index ? index.getX(i) : i;
      if (v >= position.count) continue;
      colors[3 * v] = color.r;
      colors[3 * v + 1] = color.g;
      colors[3 * v + 2] = color.b;
    }
  }
  return colors;
}

/** The draw groups of a mesh drawn with a material list, or null (one material draws it all). */
function drawGroupsOf(mesh, geometry, recordedMaterial) {
  if (!Array.isArray(recordedMaterial ?? mesh.material) || !geometry.groups?.length) return null;
  return geometry.groups.map(({ start, count, materialIndex }) => ({ start, count, materialIndex: materialIndex ?? 0 }));
}

/**
 * Records of `meshes` (meshIndex = position in the list; meshes without at least 3
 * positions are skipped, leaving a gap). overrides: Map mesh → geometry to use instead;
 * bakedSet: when given, meshes without colours get their group colours baked and are added;
 * recordedMaterials: Map mesh → the material recorded at load time (the viewer's own list).
 * Returns { records, transfer } with every buffer once in `transfer`.
 */
export function serializeMeshesForWorker(meshes, overrides = null, bakedSet = null, recordedMaterials = null) {
  const records = [];
  const transfer = [];
  meshes.forEach((mesh, meshIndex) => {
    const geometry = overrides?.get(mesh) ?? mesh.geometry;
    const position = geometry?.getAttribute?.('position');
    if (!position || position.count < MIN_POSITIONS) return;
    const normal = geometry.getAttribute('normal');
    const uv = geometry.getAttribute('uv');
    const color = geometry.getAttribute('color');
    let colors = color && color.itemSize >= 3 ? attributeCopy(color, 3) : null;
    if (!color && bakedSet) {
      colors = tryBakeSolidMultiMaterialColors(mesh, geometry, recordedMaterials?.get(mesh));
      if (colors) bakedSet.add(mesh);
    }
    const index = geometry.index && geometry.index.count >= MIN_INDEX_ENTRIES
      ? Uint32Array.from(geometry.index.array.subarray(0, geometry.index.count)) : null;
    mesh.updateWorldMatrix(true, false);
    const record = {
      meshIndex,
      positions: attributeCopy(position, 3),
      normals: normal ? attributeCopy(normal, 3) : null,
      uvs: uv ? attributeCopy(uv, 2) : null,
      colors,
      indices: index,
      groups: drawGroupsOf(mesh, geometry, recordedMaterials?.get(mesh)),
      matrixWorld: Array.from(mesh.matrixWorld.elements),
    };
    records.push(record);
    for (const key of ['positions', 'normals', 'uvs', 'colors', 'indices']) {
      if (record[key]) transfer.push(record[key].buffer);
    }
  });
  return { records, transfer };
}

/** The model diagonal sent with an analysis: the statistics diagonal, 10 when 0 or missing, at least 0.001. */
export function analysisDiagonal(statsDiagonal) {
  const d = Number(statsDiagonal);
  return Math.max(Number.isFinite(d) && d > 0 ? d : 10, 0.001);
}
