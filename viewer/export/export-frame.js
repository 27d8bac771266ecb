// The temporary frame every model export runs in: the model's own materials shown, the pivot
// made the origin, the viewer's internal user-data keys taken out — and all of it undone
// afterwards, also when the encoder fails.
import { UserFacingError } from '../base/user-facing-error.js';

export const NO_MODEL_TO_EXPORT_TEXT = 'Нет загруженной модели для экспорта.';

// Modes that show coloured clones of the geometry instead of the model's own.
const CLONE_MODES = new Set(['thickness', 'deviation', 'skin-weights']);

/** The mode an export of `format` needs instead of `mode`, or null when `mode` will do. */
export function exportShadingSwap(format, mode) {
  if (mode === 'pbr') return null;
  if (format === 'glb' || CLONE_MODES.has(mode)) return 'pbr';
  return null;
}

const isInternalKey = (key) => key.startsWith('__');

/**
 * Removes every "__" key from the user data of the objects under `root`, their geometries and
 * materials (each record once); returns what was removed so `restoreUserData` can put it back.
 */
export function stripInternalUserData(root) {
  const records = new Set();
  root.traverse((object) => {
    records.add(object.userData);
    if (object.geometry) records.add(object.geometry.userData);
    for (const material of [].concat(object.material ?? [])) records.add(material?.userData);
  });
  const removed = [];
  for (const record of records) {
    if (!record || typeof record !== 'object') continue;
    const entries = Object.entries(record).filter(([key]) => isInternalKey(key));
    for (const [key] of entries) delete record[key];
    if (entries.length > 0) removed.push([record, entries]);
  }
  return removed;
}

export function restoreUserData(removed) {
  for (const [record, entries] of removed) {
    for (const [key, value] of entries) record[key] = value;
  }
}

/**
 * Runs `encode(root)` on the viewer's model inside the export frame and returns its result.
 * viewer: getLoadedRoot, getShadingMode, setShadingMode, getActivePivotWorld.
 */
export async function withExportFrame(viewer, format, encode) {
  const root = viewer.getLoadedRoot();
  if (!root) throw new UserFacingError(NO_MODEL_TO_EXPORT_TEXT);
  const shownMode = viewer.getShadingMode();
  const swap = exportShadingSwap(format, shownMode);
  const position = root.position.clone();
  let removed = [];
  try {
    if (swap) await viewer.setShadingMode(swap);
    root.position.sub(viewer.getActivePivotWorld());
    root.updateWorldMatrix(true, true);
    if (format === 'glb') removed = stripInternalUserData(root);
    return await encode(root);
  } finally {
    restoreUserData(removed);
    root.position.copy(position);
    root.updateWorldMatrix(true, true);
    if (swap) await viewer.setShadingMode(shownMode);
  }
}
