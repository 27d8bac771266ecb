// The `AreaVolumeChunk`s of a model root for the stats worker: private copies of the visible
// meshes' positions and indices with their world matrices, and the buffers to transfer.
import { flatPositions } from './mesh-arrays.js';

const MIN_POSITIONS = 3;
const MIN_INDEX_ENTRIES = 3;

function indexCopy(index) {
  if (!index || index.count < MIN_INDEX_ENTRIES) return null;
  const entries = index.array.subarray(0, index.count);
  return entries instanceof Uint32Array ? entries.slice() : new Uint32Array(entries);
}

/** { chunks, transfer }: every positions and index buffer appears once in `transfer`. */
export function collectAreaVolumeChunks(root) {
  root.updateWorldMatrix(true, true);
  const chunks = [];
  const transfer = [];
  root.traverseVisible((object) => {
    if (!object.isMesh) return;
    const position = object.geometry?.getAttribute?.('position');
    if (!position || position.count < MIN_POSITIONS) return;
    const positions = flatPositions(position, { copy: true });
    const index = indexCopy(object.geometry.index);
    chunks.push({ positions, index, matrix: Array.from(object.matrixWorld.elements) });
    transfer.push(positions.buffer);
    if (index) transfer.push(index.buffer);
  });
  return { chunks, transfer };
}
