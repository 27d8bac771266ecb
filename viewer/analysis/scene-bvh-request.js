// The scene-hierarchy worker's one operation: the kernel's triangle tree over a world soup.
import { loadKernel } from '../kernel/loader.js';
import { TriangleBvh } from '../kernel/triangle-bvh.js';

export const SCENE_BVH_OP = 'sceneBvh';

/** { soup } → the tree's { nodes, order, verts }, moved with the reply. */
export async function buildSceneBvhParts({ soup }, job) {
  await loadKernel();
  const tree = new TriangleBvh(soup);
  const parts = tree.parts();
  tree.dispose();
  job.transfer(parts.nodes.buffer, parts.order.buffer, parts.verts.buffer);
  return parts;
}

export const SCENE_BVH_OPERATIONS = Object.freeze({ [SCENE_BVH_OP]: buildSceneBvhParts });
