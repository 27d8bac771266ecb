// The material given to meshes that arrive without one.
import { DoubleSide, MeshStandardMaterial } from 'three';

export function createDefaultMeshMaterial(useVertexColors = false) {
  return new MeshStandardMaterial({
    side: DoubleSide,
    roughness: 0.45,
    metalness: 0.1,
    vertexColors: Boolean(useVertexColors),
    color: useVertexColors ? 0xffffff : 0x808690,
  });
}
