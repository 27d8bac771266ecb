// The common course of a worker analysis started from the interface: the cancellable busy
// overlay with progress, the cancellation toast or the error toast, the overlay hidden in
// every outcome.
import { isWorkerCancelled } from '../base/worker-job-client.js';
import { setBusyProgress, showBusy } from './busy-overlay.js';
import { showToast } from './toasts.js';

const CANCELLED_TOAST_MS = 2000;
const ERROR_TOAST_MS = 5500;

/**
 * work(onProgress) → result. Resolves { result } on success, { failed: error } otherwise
 * (the toast is already shown). The overlay offers cancelling unless `cancellable` is false.
 */
export async function runAnalysisFlow({ busyText, startPct, cancelledText, errorPrefix, onCancel, cancellable = true }, work) {
  showBusy(true, busyText, { progress: startPct, cancellable, onCancel });
  try {
    const result = await work((pct, label) => setBusyProgress(pct, label || undefined));
    return { result };
  } catch (error) {
    if (isWorkerCancelled(error)) showToast(cancelledText, 'info', CANCELLED_TOAST_MS);
    else showToast(`${errorPrefix}${error?.message ?? error}`, 'err', ERROR_TOAST_MS);
    return { failed: error };
  } finally {
    showBusy(false);
  }
}
