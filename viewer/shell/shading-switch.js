// The application's shading switch, used by every selector, button and key and by the view-state
// restore: plain modes go straight to the Viewer; a heatmap mode runs its source's computation
// under the cancellable progress overlay and falls back to the previous mode, with its toast,
// when it fails or is cancelled. Heatmap sources register themselves as their analyses land.

export const SKIN_WEIGHTS_MISSING_TEXT = 'У текущей модели нет весов скиннинга (SkinnedMesh).';
const SKIN_WEIGHTS_TOAST_MS = 2800;
const CANCELLED_TOAST_MS = 2000;
// The message cancelled background work fails with.
const WORKER_CANCELLED = 'WORKER_CANCELLED';
const HEATMAP_MODES = ['thickness', 'deviation', 'skin-weights'];

/** The skin-weight source's precheck: the refusal toast for a model without skinned meshes. */
export function skinWeightsRefusal(root) {
  let skinned = false;
  root?.traverse((o) => { if (o.isSkinnedMesh) skinned = true; });
  return skinned ? null : { text: SKIN_WEIGHTS_MISSING_TEXT, ms: SKIN_WEIGHTS_TOAST_MS };
}

/**
 * A heatmap source: { precheck() → { text, ms } | null (a refusal toast), overlayText,
 * progress (start percentage), cancelledText, errorPrefix, showsAtOnce (the shell's mode
 * becomes the heatmap's at once), cancel() (what the overlay's cancel button does),
 * compute({ onProgress }) → Promise<result | null> } where result is what
 * `viewer.setHeatmapResult` takes; null (nothing to show, or the model changed meanwhile)
 * leaves the mode as it was, without a toast.
 */
export function createShadingSwitch({ viewer, busy, toast }) {
  const sources = new Map();
  let uiMode = null;

  const isAvailable = (mode) => !HEATMAP_MODES.includes(mode) || sources.has(mode);

  async function runHeatmap(mode, source, previous) {
    const refusal = source.precheck?.();
    if (refusal) {
      toast(refusal.text, 'info', refusal.ms);
      return false;
    }
    if (viewer.hasHeatmapResult(mode)) return viewer.setShadingMode(mode);
    if (source.showsAtOnce) uiMode = mode;
    busy.show(true, source.overlayText, { progress: source.progress ?? 0, cancellable: true, onCancel: source.cancel });
    try {
      const result = await source.compute({ onProgress: (pct, text) => busy.progress(pct, text || undefined) });
      if (!result) return false;
      viewer.setHeatmapResult(mode, result);
      return viewer.setShadingMode(mode);
    } catch (error) {
      viewer.setShadingMode(previous);
      if (error?.message === WORKER_CANCELLED) toast(source.cancelledText, 'info', CANCELLED_TOAST_MS);
      else toast(`${source.errorPrefix}${error?.message ?? error}`, 'err');
      return false;
    } finally {
      uiMode = null;
      busy.show(false);
    }
  }

  /** Switches to `mode` by the rules of its kind; resolves to whether the mode was taken. */
  async function switchTo(mode) {
    const previous = viewer.getShadingMode();
    const source = sources.get(mode);
    if (source) return runHeatmap(mode, source, previous);
    if (!isAvailable(mode)) return false;
    return viewer.setShadingMode(mode);
  }

  return {
    switchTo,
    isAvailable,
    /** The mode the shell shows: the heatmap being computed, else the Viewer's. */
    uiMode: () => uiMode ?? viewer.getShadingMode(),
    registerSource(mode, source) {
      if (sources.has(mode)) throw new Error(`Heatmap source "${mode}" is already registered`);
      sources.set(mode, source);
    },
  };
}
