// The wall-thickness map of the shown model: the visible meshes' records go to the
// heavy-geometry worker ("thickness") and its colours come back as the heatmap result. Where no
// worker can be started, the same kernel function runs on the interface thread.
import { buildHeatmapResult, HEATMAP_MATERIALS } from '../core/heatmap-result.js';
import { thicknessDiagonal, wallThicknessHere } from '../core/wall-thickness-map.js';
import { loadKernel } from '../kernel/loader.js';
import { visibleMeshes } from './defect-overlay.js';
import { isWorkerUnavailable } from './heavy-geometry-client.js';
import { serializeMeshesForWorker } from './worker-mesh-records.js';

export const THICKNESS_BUSY_TEXT = 'Расчёт карты толщины стенок (Web Worker)…';
export const THICKNESS_CANCELLED_TEXT = 'Расчёт карты толщины отменён';
export const THICKNESS_ERROR_PREFIX = 'Ошибка карты толщины: ';

/**
 * ctx: { getRoot(), getDiagonal() (statistics diagonal), doubleSided(), client (heavy-geometry
 * client) }. Resolves { result (Map mesh → { geometry, material }), minThickness,
 * maxRefThickness, thread: 'worker' | 'interface' }, or null without a visible mesh or when the
 * shown model was replaced meanwhile.
 */
export async function computeWallThicknessAsync(ctx, onProgress) {
  const root = ctx.getRoot();
  const meshes = visibleMeshes(root);
  if (!root || meshes.length === 0) return null;
  try {
    const answer = await ctx.client.runThickness(serializeMeshesForWorker(meshes), thicknessDiagonal(ctx.getDiagonal()), onProgress);
    if (ctx.getRoot() !== root) return null;
    return {
      result: buildHeatmapResult(meshes, answer.colorsPerMesh, HEATMAP_MATERIALS.thickness, ctx.doubleSided()),
      minThickness: answer.minThickness,
      maxRefThickness: answer.maxRefThickness,
      thread: 'worker',
    };
  } catch (error) {
    if (!isWorkerUnavailable(error)) throw error;
  }
  await loadKernel();
  if (ctx.getRoot() !== root) return null;
  const here = wallThicknessHere(root, ctx.getDiagonal(), ctx.doubleSided());
  return here && { result: here.result, minThickness: here.minThickness, maxRefThickness: here.maxRefThickness, thread: 'interface' };
}
