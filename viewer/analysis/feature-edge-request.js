// The feature-edge worker's one operation: the kernel's extraction over one mesh's arrays.
import { loadKernel } from '../kernel/loader.js';
import { extractFeatureEdges } from '../kernel/feature-edges.js';

export const FEATURE_EDGES_OP = 'featureEdges';

/** The extraction's { positions, vertexCount, indices, thresholdDot } → its segments, moved with the reply. */
export async function extractOnWorker(input, job) {
  await loadKernel();
  const segments = extractFeatureEdges(input);
  job.transfer(segments.buffer);
  return segments;
}

export const FEATURE_EDGE_OPERATIONS = Object.freeze({ [FEATURE_EDGES_OP]: extractOnWorker });
