// The coloured stand-ins a heatmap result shows: per analysed mesh a clone of its geometry
// carrying the per-vertex colours (and normals when it had none) and a white, vertex-coloured
// physically based material. The shading companion swaps them in while the heatmap mode is on.
import { BufferAttribute, DoubleSide, FrontSide, MeshStandardMaterial } from 'three';
import { ensureNormals } from '../loading/stl/facet-normals.js';

/** Material settings of each heatmap mode. */
export const HEATMAP_MATERIALS = Object.freeze({
  thickness: Object.freeze({ roughness: 0.48, metalness: 0.08 }),
  deviation: Object.freeze({ roughness: 0.45, metalness: 0.05 }),
});

/**
 * meshes: the analysed meshes; colorsPerMesh: [{ meshIndex, colors (r, g, b per vertex) }]
 * where meshIndex is a position in `meshes`. Returns Map mesh → { geometry, material }; an
 * entry whose colours do not cover the mesh's vertices is left out (the mesh keeps its look).
 */
export function buildHeatmapResult(meshes, colorsPerMesh, { roughness, metalness }, doubleSided) {
  const result = new Map();
  for (const { meshIndex, colors } of colorsPerMesh) {
    const mesh = meshes[meshIndex];
    const count = mesh?.geometry?.getAttribute('position')?.count ?? 0;
    if (!mesh || !colors || colors.length < count * 3 || count === 0) continue;
    const geometry = mesh.geometry.clone();
    geometry.setAttribute('color', new BufferAttribute(colors.length === count * 3 ? colors : colors.subarray(0, count * 3), 3));
    ensureNormals(geometry);
    const material = new MeshStandardMaterial({
      color: 0xffffff, vertexColors: true, roughness, metalness, side: doubleSided ? DoubleSide : FrontSide,
    });
    result.set(mesh, { geometry, material });
  }
  return result;
}
