// Tells scripts and benchmarks when a newly shown model is on screen: after the frame that drew
// it has been presented, one `kestrune:model-shown {json}` console line (the host copies the
// console to its standard output with KESTRUNE_CONSOLE=1).
export const MODEL_SHOWN_PREFIX = 'kestrune:model-shown';

/** `name` is the shown tab's file name; `ms` in the line counts from the document's start. */
export function signalModelShown(name) {
  requestAnimationFrame(() => requestAnimationFrame(() => {
    console.info(`${MODEL_SHOWN_PREFIX} ${JSON.stringify({ name, ms: Math.round(performance.now()) })}`);
  }));
}
