// The statistics service the application hands the Viewer: the exact pass at once, area and
// volume of large models from the page's stats worker.
import { computeModelStats } from './model-stats.js';
import { requestAreaVolume } from './stats-client.js';

export const statisticsService = Object.freeze({
  compute: computeModelStats,
  requestAreaVolume,
});
