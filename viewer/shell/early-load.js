// The model named on the command line starts loading before the interface is built, so its
// file is read and parsed while the viewer is being set up; the open flow takes the running
// load over (its status texts, progress and cancel) when it opens that path.

/**
 * Begins `load(request)` and `readMeta(path)` for `path` at once; `request` holds cadQuality
 * and blenderAvailable (a promise of the Blender search). Answers the handle: `flowing`
 * resolves once the load reports progress (a reader on a worker is being fed) or has ended;
 * `take(path, busy)` gives the open flow `{ loading, meta }` (the two promises), once and for
 * that path only (null otherwise), and from then on the load reports to `busy` ({ onStatus,
 * onProgress, signal }: aborting `signal` cancels it).
 */
export function startEarlyLoad(path, { load, readMeta }, request) {
  const controller = new AbortController();
  let markFlowing;
  const flowing = new Promise((resolve) => { markFlowing = resolve; });
  let busy = null;
  let lastStatus = null;
  let lastProgress = null;
  const loading = load({
    ...request,
    filePath: path,
    signal: controller.signal,
    onStatus: (text, options) => {
      lastStatus = [text, options];
      busy?.onStatus(text, options);
    },
    onProgress: (fraction) => {
      lastProgress = fraction;
      markFlowing();
      busy?.onProgress(fraction);
    },
  });
  const meta = readMeta(path);
  // Failures reach the user through the open that takes the load over.
  loading.catch(() => {}).finally(markFlowing);
  meta.catch(() => {});
  let taken = false;
  return {
    flowing,
    take(forPath, takenBy) {
      if (taken || forPath !== path) return null;
      taken = true;
      busy = takenBy;
      if (lastStatus) busy.onStatus(...lastStatus);
      if (lastProgress !== null) busy.onProgress(lastProgress);
      if (busy.signal.aborted) controller.abort();
      else busy.signal.addEventListener('abort', () => controller.abort(), { once: true });
      return { loading, meta };
    },
  };
}
