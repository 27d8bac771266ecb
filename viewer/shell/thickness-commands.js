// The wall-thickness heatmap in the application: its source for the shading switch (the map is
// computed on the heavy-geometry worker under the cancellable busy overlay, the mode shown at
// once) and the "btn-toggle-thickness" command, which toggles between "thickness" and "pbr".
import { heavyGeometry } from '../analysis/heavy-geometry-client.js';
import {
  computeWallThicknessAsync, THICKNESS_BUSY_TEXT, THICKNESS_CANCELLED_TEXT, THICKNESS_ERROR_PREFIX,
} from '../analysis/thickness-map.js';

const THICKNESS_START_PCT = 4;

/** ctx: { viewer, shadingSwitch, client (heavy-geometry client) } */
export function registerThicknessFeature(registry, { viewer, shadingSwitch, client = heavyGeometry() }) {
  shadingSwitch.registerSource('thickness', {
    overlayText: THICKNESS_BUSY_TEXT,
    progress: THICKNESS_START_PCT,
    showsAtOnce: true,
    cancelledText: THICKNESS_CANCELLED_TEXT,
    errorPrefix: THICKNESS_ERROR_PREFIX,
    cancel: () => client.cancelWorkerJobs(),
    compute: async ({ onProgress }) => {
      const map = await computeWallThicknessAsync({
        getRoot: () => viewer.getLoadedRoot(),
        getDiagonal: () => viewer.currentStats?.diagonal,
        doubleSided: () => viewer.getDoubleSided(),
        client,
      }, onProgress);
      return map?.result ?? null;
    },
  });

  registry.register({
    id: 'shading.toggle-thickness',
    label: 'Тепловая карта толщины стенок (BVH)',
    needsModel: true,
    run: () => shadingSwitch.switchTo(shadingSwitch.uiMode() === 'thickness' ? 'pbr' : 'thickness'),
    isActive: () => shadingSwitch.uiMode() === 'thickness',
  });
}
