// Commands of the heavy-geometry analyses: the defect overlay with its region list on the
// "Геометрия и топология" card, and the deviation comparison against another open tab, shown
// as the "deviation" heatmap mode with its legend (the tab-bar button and the shading switch's
// source). Both run on the heavy-geometry worker through the cancellable busy overlay.
import { cancelWorkerJobs, heavyGeometry } from '../analysis/heavy-geometry-client.js';
import { createDefectOverlay } from '../analysis/defect-overlay.js';
import { computeDeviationAgainst } from '../analysis/deviation-map.js';
import { buildHeatmapResult, HEATMAP_MATERIALS } from '../core/heatmap-result.js';
import {
  DEFECTS_BUSY_TEXT, DEFECTS_CANCELLED_TEXT, DEFECTS_ERROR_PREFIX, defectToast, regionText,
} from '../analysis/defect-texts.js';
import { activeTab } from './app-state.js';
import { runAnalysisFlow } from './analysis-flow.js';
import { renderDeviationLegend } from './deviation-legend.js';
import { showToast } from './toasts.js';

const DEVIATION_BUSY_TEXT = 'Расчёт карты 3D-отклонений A/B (BVH)…';
const DEVIATION_CANCELLED_TEXT = 'Расчёт отклонений отменён';
const DEVIATION_ERROR_PREFIX = 'Ошибка сравнения A/B: ';
const NO_SECOND_TAB_TEXT = 'Откройте вторую модель через кнопку «+», чтобы рассчитать 3D-отклонения A/B.';
const NO_SECOND_TAB_MODE_TEXT = 'Откройте вторую модель через кнопку «+», чтобы рассчитать отклонения A/B.';
const NO_SECOND_TAB_MODE_MS = 3000;
const DEVIATION_START_PCT = 5;
const REGION_ZOOM = 2.5;

const byId = (id) => document.getElementById(id);

/** ctx: { viewer, state, refresh, shadingSwitch }. Returns { defects, getDeviationReport, refreshAnalysisPanels }. */
export function registerAnalysisCommands(registry, { viewer, state, refresh, shadingSwitch, client = heavyGeometry() }) {
  const getRoot = () => viewer.getLoadedRoot();
  const defects = createDefectOverlay({
    scene: viewer.scene, getRoot, getDiagonal: () => viewer.currentStats?.diagonal, client,
    invalidate: () => viewer.invalidate(),
  });
  let deviationReport = null;
  let overlayRoot = null;
  const deviationShown = () => shadingSwitch.uiMode() === 'deviation';

  function renderRegions() {
    const list = byId('defect-regions');
    const report = defects.getDefectsVisible() ? defects.getReport() : null;
    list.replaceChildren();
    list.classList.toggle('hidden', !report?.regions?.length);
    report?.regions?.forEach((region, i) => {
      const row = document.createElement('button');
      row.type = 'button';
      row.className = `defect-region-btn ${region.kind === 'open' ? 'is-open' : 'is-nm'}`;
      row.textContent = regionText(region, state.displayUnit, state.sourceUnit);
      row.addEventListener('click', () => flyToRegion(i));
      list.append(row);
    });
  }

  function flyToRegion(i) {
    const box = defects.highlightRegion(i);
    if (!box) return;
    const target = box.min.map((lo, k) => (lo + box.max[k]) / 2);
    const size = Math.max(Math.hypot(...box.max.map((hi, k) => hi - box.min[k])),
      0.02 * (viewer.currentStats?.diagonal || 10));
    viewer.flyCameraTo(target, size * REGION_ZOOM);
    for (const [k, row] of [...byId('defect-regions').children].entries()) row.classList.toggle('active', k === i);
  }

  // The overlay's coordinates are frozen world positions: another model, or a change of the
  // model's geometry or visibility, ends it.
  const invalidate = () => {
    if (!defects.getDefectsVisible()) return;
    defects.clearDefectOverlay();
    renderRegions();
    refresh();
  };
  viewer.on('tree', () => {
    defects.clearRepairFlash();
    invalidate();
  });
  viewer.on('stats', () => { if (getRoot() !== overlayRoot) invalidate(); });

  registry.register({
    id: 'analysis.defects',
    label: 'Подсветить открытые дыры (красный) и неманифолдные рёбра (жёлтый) в 3D',
    needsModel: true,
    isActive: () => defects.getDefectsVisible(),
    run: async () => {
      if (defects.getDefectsVisible()) {
        defects.clearDefectOverlay();
        renderRegions();
        return;
      }
      overlayRoot = getRoot();
      const { result } = await runAnalysisFlow({
        busyText: DEFECTS_BUSY_TEXT, startPct: 4, cancelledText: DEFECTS_CANCELLED_TEXT,
        errorPrefix: DEFECTS_ERROR_PREFIX, onCancel: cancelWorkerJobs,
      }, (onProgress) => defects.toggleDefectOverlayAsync(true, onProgress));
      renderRegions();
      refresh();
      if (!result || !defects.getDefectsVisible()) return;
      const toast = defectToast(result);
      showToast(toast.text, toast.kind, toast.durationMs);
    },
  });

  const otherTab = () => state.tabs.find((t) => t.id !== state.activeTabId) ?? null;

  // Compares A with tab b; resolves the heatmap result (the report is kept) or null when
  // nothing was compared (no visible mesh of A, no triangle of B, A replaced meanwhile).
  async function compareWith(b, onProgress, options) {
    const compared = await computeDeviationAgainst({
      getRoot, sourceUnit: activeTab(state)?.sourceUnit ?? state.sourceUnit, client,
    }, { root: b.root, upAxis: b.upAxis, sourceUnit: b.sourceUnit, name: b.name }, onProgress, options);
    if (!compared) return null;
    deviationReport = compared.report;
    return buildHeatmapResult(compared.meshes, compared.colorsPerMesh, HEATMAP_MATERIALS.deviation, viewer.getDoubleSided());
  }

  shadingSwitch.registerSource('deviation', {
    precheck: () => (viewer.hasHeatmapResult('deviation') || otherTab()
      ? null : { text: NO_SECOND_TAB_MODE_TEXT, ms: NO_SECOND_TAB_MODE_MS }),
    overlayText: DEVIATION_BUSY_TEXT,
    progress: DEVIATION_START_PCT,
    cancelledText: DEVIATION_CANCELLED_TEXT,
    errorPrefix: DEVIATION_ERROR_PREFIX,
    cancel: () => client.cancelWorkerJobs(),
    compute: ({ onProgress }) => compareWith(otherTab(), onProgress, {}),
  });

  registry.register({
    id: 'compare.deviation',
    label: 'Тепловая карта 3D-отклонений активной модели A от вкладки B в миллиметрах',
    needsModel: true,
    isActive: () => deviationShown(),
    run: async ({ toleranceMm = 0 } = {}) => {
      if (deviationShown()) {
        await shadingSwitch.switchTo('pbr');
        return deviationReport;
      }
      const b = otherTab();
      if (!b) {
        showToast(NO_SECOND_TAB_TEXT, 'info');
        return null;
      }
      const { result } = await runAnalysisFlow({
        busyText: DEVIATION_BUSY_TEXT, startPct: DEVIATION_START_PCT, cancelledText: DEVIATION_CANCELLED_TEXT,
        errorPrefix: DEVIATION_ERROR_PREFIX, onCancel: () => client.cancelWorkerJobs(),
      }, (onProgress) => compareWith(b, onProgress, { toleranceMm }));
      if (!result) return null;
      viewer.setHeatmapResult('deviation', result);
      viewer.setShadingMode('deviation');
      showToast(`Отклонение от «${deviationReport.targetName}»: Mean ${deviationReport.meanMm.toFixed(2)} мм · Max ${deviationReport.maxMm.toFixed(2)} мм`, 'ok', 4500);
      return deviationReport;
    },
  });

  // The legend shows while the deviation map of the last report is on screen.
  function refreshAnalysisPanels() {
    renderDeviationLegend(byId('deviation-hud'), deviationReport, deviationShown() && viewer.hasHeatmapResult('deviation'));
  }

  return {
    defects,
    getDeviationReport: () => (deviationReport ? structuredClone(deviationReport) : null),
    refreshAnalysisPanels,
  };
}
