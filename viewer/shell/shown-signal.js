// Tells scripts and benchmarks when a newly shown model is on screen: once the first frame that
// draws it has been rendered to the end, one `kestrune:model-shown {json}` console line (the
// host copies the console to its standard output with KESTRUNE_CONSOLE=1).
export const MODEL_SHOWN_PREFIX = 'kestrune:model-shown';

/**
 * `name` is the shown tab's file name; `viewer.nextFrameDrawn()` resolves after the next frame,
 * whose drawing commands the WebGL context is then made to finish. `ms` counts from the
 * document's start.
 */
export function signalModelShown(name, viewer) {
  viewer.nextFrameDrawn().then(() => {
    viewer.renderer.getContext().finish();
    console.info(`${MODEL_SHOWN_PREFIX} ${JSON.stringify({ name, ms: Math.round(performance.now()) })}`);
  });
}
