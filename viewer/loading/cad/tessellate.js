// Tessellation of STEP, IGES and BREP files on the CAD worker, one worker for the viewer's life.
import { createCadWorkerClient } from './cad-worker-client.js';
import { buildCadScene } from './build-cad-scene.js';
import { cadQualityParams, DEFAULT_CAD_QUALITY } from './cad-quality.js';

let client = null;

/**
 * Scene group of a B-Rep file at the given quality preset. The bytes are moved to the worker
 * and must not be used afterwards.
 */
export async function tessellate(bytes, extension, preset = DEFAULT_CAD_QUALITY, modelName = 'CAD Model') {
  client ??= createCadWorkerClient();
  const format = String(extension).replace(/^\./, '').toLowerCase();
  const result = await client.request(format, bytes, cadQualityParams(preset));
  return buildCadScene(result, modelName);
}
