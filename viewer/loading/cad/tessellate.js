// Tessellation of STEP, IGES and BREP files on the CAD worker, one worker for the viewer's life
// (replaced after it crashed, hung or was cancelled).
import { createCadWorkerClient } from './cad-worker-client.js';
import { buildCadScene } from './build-cad-scene.js';
import { cadQualityParams, DEFAULT_CAD_QUALITY } from './cad-quality.js';

let client = null;

/**
 * Scene group of a B-Rep file at the given quality preset. The bytes are moved to the worker
 * and must not be used afterwards. options: `signal` (aborting cancels the job with
 * WORKER_CANCELLED), `onProgress(pct)`.
 */
export async function tessellate(bytes, extension, preset = DEFAULT_CAD_QUALITY, modelName = 'CAD Model', options = {}) {
  client ??= createCadWorkerClient();
  const format = String(extension).replace(/^\./, '').toLowerCase();
  const result = await client.request(format, bytes, cadQualityParams(preset), options);
  return buildCadScene(result, modelName);
}
