// Tells scripts and benchmarks when a newly shown model is on screen: once the first frame that
// draws it has been rendered to the end, one `kestrune:model-shown {json}` console line (the
// host copies the console to its standard output with KESTRUNE_CONSOLE=1).
export const MODEL_SHOWN_PREFIX = 'kestrune:model-shown';

/**
 * `name` is the shown tab's file name; `finishFrame()` waits for the drawing commands issued so
 * far. The frame loop's own callback runs before this one within the next display refresh, so
 * that refresh's frame is the first with the model. `ms` counts from the document's start.
 */
export function signalModelShown(name, finishFrame) {
  requestAnimationFrame(() => {
    finishFrame();
    console.info(`${MODEL_SHOWN_PREFIX} ${JSON.stringify({ name, ms: Math.round(performance.now()) })}`);
  });
}
