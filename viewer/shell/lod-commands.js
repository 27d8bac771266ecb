// The level-of-detail switch: the "lod-switcher" buttons (100 %, 50 %, 25 %, 10 %) reduce the
// shown model on the heavy-geometry worker through the busy overlay (cancellable while
// reducing) and report the triangle count; 100 % puts the full geometry back at once.
import { formatInteger } from '../base/formatters.js';
import { cancelWorkerJobs } from '../analysis/heavy-geometry-client.js';
import { runAnalysisFlow } from './analysis-flow.js';
import { showToast } from './toasts.js';

// At and above this the flow restores rather than reduces (the viewer's own threshold is 0.995).
const RESTORE_FROM = 0.99;
const ACTIVE_WITHIN = 0.03;
const TOAST_MS = 3500;

/** ctx: { viewer }. Registers "model.lod" (argument: the share of triangles to keep). */
export function registerLodCommands(registry, { viewer }) {
  async function applyLodLevel(value) {
    if (!viewer.getLoadedRoot()) return null;
    const ratio = Number(value);
    const restoring = ratio >= RESTORE_FROM;
    const percent = Math.round(ratio * 100);
    const { result: stats } = await runAnalysisFlow({
      busyText: restoring ? 'Восстановление оригинальной геометрии…' : `Упрощение меша (LOD ${percent}%)…`,
      startPct: 4, cancellable: !restoring, cancelledText: 'Упрощение LOD отменено',
      errorPrefix: 'Ошибка упрощения меша: ', onCancel: cancelWorkerJobs,
    }, (onProgress) => viewer.simplifyActiveModel(ratio, onProgress));
    if (!stats) return null;
    const triangles = formatInteger(stats.triangles);
    showToast(restoring ? `Восстановлен оригинал (${triangles} треуг.)` : `LOD ${percent}%: ${triangles} треуг.`, 'ok', TOAST_MS);
    return stats;
  }

  registry.register({
    id: 'model.lod',
    label: 'Уровень детализации (LOD, Meshopt): доля треугольников модели',
    needsModel: true,
    isActive: (value) => Math.abs(Number(value) - viewer.getCurrentLodRatio()) <= ACTIVE_WITHIN,
    run: (value) => applyLodLevel(value),
  });
}
