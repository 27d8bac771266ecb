// The stats worker's one operation: area and absolute volume of the chunks of a request.
import { loadKernel } from '../kernel/loader.js';
import { sumAreaVolume } from '../kernel/mesh-stats.js';

export const AREA_VOLUME_OP = 'areaVolume';

/** { chunks } → { surfaceArea, volume }. */
export async function areaVolumeOfChunks({ chunks } = {}) {
  await loadKernel();
  const { surfaceArea, signedVolume } = sumAreaVolume(Array.isArray(chunks) ? chunks : []);
  return { surfaceArea, volume: Math.abs(signedVolume) };
}

export const STATS_OPERATIONS = Object.freeze({ [AREA_VOLUME_OP]: areaVolumeOfChunks });
