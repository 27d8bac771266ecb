// The stats worker's one job: area and absolute volume of the chunks of a request.
import { loadKernel } from '../kernel/loader.js';
import { sumAreaVolume } from '../kernel/mesh-stats.js';

/** Reply to { id, chunks }: { id, surfaceArea, volume }, or { id, error } when it fails. */
export async function answerStatsRequest({ id, chunks } = {}) {
  try {
    await loadKernel();
    const { surfaceArea, signedVolume } = sumAreaVolume(Array.isArray(chunks) ? chunks : []);
    return { id, surfaceArea, volume: Math.abs(signedVolume) };
  } catch (error) {
    return { id, error: error?.message ?? String(error) };
  }
}
