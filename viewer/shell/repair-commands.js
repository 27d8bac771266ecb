// Commands of the mesh repair: "repair.mesh" ("btn-repair-mesh") runs the repair on the worker
// through the cancellable busy overlay, shows its toast and the report card and briefly shows
// what changed on the model; "repair.undo" (the card's button, Ctrl+Z) puts the geometry from
// before the repair back.
import { cancelWorkerJobs, heavyGeometry } from '../analysis/heavy-geometry-client.js';
import { createMeshRepair } from '../analysis/mesh-repair.js';
import {
  REPAIR_BUSY_TEXT, REPAIR_CANCELLED_TEXT, REPAIR_ERROR_PREFIX, REPAIR_UNDONE_TEXT, repairReportRows, repairToast,
} from '../analysis/repair-texts.js';
import { runAnalysisFlow } from './analysis-flow.js';
import { KEY_ORDER } from './shortcut-order.js';
import { showToast } from './toasts.js';

const UNDO_TOAST_MS = 2400;

function renderReport(document, report) {
  const card = document.getElementById('repair-report');
  const rows = document.getElementById('repair-report-rows');
  card.classList.toggle('hidden', !report);
  rows.replaceChildren();
  if (!report) return;
  for (const [label, value] of repairReportRows(report)) {
    const row = document.createElement('div');
    row.className = 'stat-row';
    const name = document.createElement('span');
    name.className = 'stat-label';
    name.textContent = label;
    const shown = document.createElement('span');
    shown.className = 'stat-value';
    shown.textContent = value;
    row.append(name, shown);
    rows.append(row);
  }
}

/** ctx: { viewer, document, defects (the defect overlay), client }. Returns { repair }. */
export function registerRepairCommands(registry, { viewer, document, defects, client = heavyGeometry() }) {
  const repair = createMeshRepair({ viewer, client });
  let shownFor = null; // the model the report card belongs to

  viewer.on('tree', () => {
    if (shownFor && shownFor !== viewer.getLoadedRoot()) {
      shownFor = null;
      renderReport(document, null);
    }
  });

  registry.register({
    id: 'repair.mesh',
    label: 'Авто-ремонт сетки (зашить дыры)',
    needsModel: true,
    isEnabled: () => Boolean(viewer.getLoadedRoot()),
    run: async () => {
      if (!viewer.getLoadedRoot()) return null;
      const { result } = await runAnalysisFlow({
        busyText: REPAIR_BUSY_TEXT, startPct: 5, cancelledText: REPAIR_CANCELLED_TEXT,
        errorPrefix: REPAIR_ERROR_PREFIX, onCancel: cancelWorkerJobs,
      }, (onProgress) => repair.repairActiveModel(onProgress));
      if (!result) return null;
      shownFor = viewer.getLoadedRoot();
      renderReport(document, result.report);
      const toast = repairToast(result.report, result.changed);
      showToast(toast.text, toast.kind, toast.durationMs);
      defects.flashRepairChanges(result.highlights);
      return { report: { ...result.report }, changed: result.changed, stats: result.stats ? structuredClone(result.stats) : null };
    },
  });

  registry.register({
    id: 'repair.undo',
    label: 'Отменить авто-ремонт',
    keys: [{ code: 'KeyZ', mod: true, shift: false, order: KEY_ORDER.undo, when: () => repair.canUndoRepair() }],
    isEnabled: () => repair.canUndoRepair(),
    run: () => {
      if (!repair.undoRepair()) return false;
      defects.clearRepairFlash();
      showToast(REPAIR_UNDONE_TEXT, 'info', UNDO_TOAST_MS);
      return true;
    },
  });

  return { repair };
}
