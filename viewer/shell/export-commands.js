// The export menu's model items: GLB, STL and OBJ of the shown model through the save routine,
// behind the busy overlay, with the failure toast.
import { exportModelBytes, MODEL_EXPORT_FORMATS } from '../export/model-export.js';
import { saveOutput } from '../export/save-output.js';
import * as host from '../host/host-bridge.js';
import { showBusy } from './busy-overlay.js';
import { closeMenus } from './layout.js';
import { showToast } from './toasts.js';

export const NEEDS_MODEL_TEXT = 'Сначала откройте 3D-модель.';
const ERROR_MS = 5500;

/** Resolves after two display frames, so an overlay shown just before is painted. */
export const afterTwoFrames = () => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
});

/** The menu flow of one model export; resolves when it is over (errors are shown, not thrown). */
export async function exportModel({ state, viewer }, format) {
  closeMenus();
  if (!state.modelLoaded) {
    showToast(NEEDS_MODEL_TEXT, 'err');
    return;
  }
  showBusy(true, `Экспорт в .${format.toUpperCase()}…`);
  try {
    await afterTwoFrames();
    const bytes = await exportModelBytes(viewer, format);
    await saveOutput(`${state.currentStem || 'model'}.${format}`, MODEL_EXPORT_FORMATS[format].filterLabel, format, bytes, {
      notify: showToast,
    });
  } catch (error) {
    showToast(`Ошибка экспорта: ${host.errorText(error)}`, 'err', ERROR_MS);
  } finally {
    showBusy(false);
  }
}

/** ctx: { state, viewer } */
export function registerExportCommands(registry, ctx) {
  const labels = { glb: 'Экспорт в .GLB (glTF 2.0)', stl: 'Экспорт в .STL (Binary)', obj: 'Экспорт в .OBJ' };
  for (const format of Object.keys(MODEL_EXPORT_FORMATS)) {
    registry.register({ id: `export.${format}`, label: labels[format], run: () => exportModel(ctx, format) });
  }
}
