// The reduction the Viewer asks for at a level of detail: the recorded full geometries of the
// given meshes, with their draw groups, reduced by the heavy-geometry worker's "simplify".
import { heavyGeometry } from './heavy-geometry-client.js';
import { serializeMeshesForWorker } from './worker-mesh-records.js';

/** The Viewer's `simplifier` service on the page's heavy-geometry worker (or `client`). */
export function createWorkerSimplifier(client = null) {
  return {
    /**
     * meshes: the meshes to reduce; geometries, materials: Map mesh → recorded geometry and
     * material. Resolves [{ mesh, entry }] with the worker's entry for each mesh it reduced.
     */
    async simplify(meshes, geometries, materials, keepRatio, onProgress) {
      const serialized = serializeMeshesForWorker(meshes, geometries, null, materials);
      const { meshes: entries } = await (client ?? heavyGeometry()).runSimplify(serialized, keepRatio, onProgress);
      return entries.filter((entry) => meshes[entry.meshIndex]).map((entry) => ({ mesh: meshes[entry.meshIndex], entry }));
    },
  };
}
