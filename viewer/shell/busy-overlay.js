// The busy overlay ("loading-overlay") with its optional progress block and cancel button.

export const BUSY_DEFAULT_TEXT = 'Загрузка модели…';

const el = (id) => document.getElementById(id);
const clampPct = (value) => Math.min(100, Math.max(0, Math.round(Number(value) || 0)));
let cancelHandler = null;

/**
 * Shows or hides the overlay; a numeric `progress` or `cancellable` shows the progress block.
 * `onCancel` is what the cancel button does while this cancellable overlay is shown.
 */
export function showBusy(visible, text = BUSY_DEFAULT_TEXT, { progress, cancellable = false, onCancel = null } = {}) {
  cancelHandler = visible && cancellable ? onCancel : null;
  el('loading-text').textContent = text;
  el('loading-overlay').classList.toggle('visible', Boolean(visible));
  const withProgress = typeof progress === 'number' || cancellable;
  el('loading-progress-wrap').classList.toggle('hidden', !withProgress);
  el('btn-loading-cancel').classList.toggle('hidden', !cancellable);
  setBusyProgress(withProgress ? progress ?? 0 : 0);
}

export function setBusyProgress(percent, text) {
  const pct = clampPct(percent);
  el('loading-progress-bar').style.width = `${pct}%`;
  el('loading-pct').textContent = `${pct}%`;
  if (text !== undefined) el('loading-text').textContent = text;
}

export const isBusyVisible = () => el('loading-overlay').classList.contains('visible');

export function installBusyOverlay() {
  el('btn-loading-cancel').addEventListener('click', () => cancelHandler?.());
}
