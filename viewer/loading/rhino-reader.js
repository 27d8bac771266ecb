// Rhino 3DM files through the 3DM reader of the rhino3dm library (files under
// /wasm/rhino3dm/, at most two workers), one reader for the viewer's life.
//
// The library sets itself up inside its workers with generated code; when the document's
// security policy forbids that, or its set-up fails in any other way, the reader's workers
// never answer. So a document that forbids generated code fails at once, and a decode that
// does not answer in time fails and starts the next one with fresh workers.
import { Rhino3dmLoader } from 'three/addons/loaders/3DMLoader.js';
import { normalizeScene } from './normalize-scene.js';
import { rhinoDocumentUnit } from './rhino-units.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const RHINO_LIBRARY_PATH = '/wasm/rhino3dm/';
export const RHINO_BLOCKED_MESSAGE =
  'Чтение 3DM недоступно: политика безопасности приложения запрещает динамический код, нужный библиотеке rhino3dm.';
export const RHINO_TIMEOUT_MESSAGE = 'Библиотека rhino3dm не ответила: чтение 3DM прервано.';

const DECODE_LIMIT_MS = 180000;

let loader = null;

/** Whether this document may run generated code (workers made from blob URLs inherit it). */
function generatedCodeAllowed() {
  try {
    return new Function('return true')() === true;
  } catch {
    return false;
  }
}

function decodeWithin(bytes, limitMs) {
  loader ??= new Rhino3dmLoader().setLibraryPath(RHINO_LIBRARY_PATH).setWorkerLimit(2);
  const current = loader;
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => {
      current.dispose();
      if (loader === current) loader = null;
      reject(new UserFacingError(RHINO_TIMEOUT_MESSAGE));
    }, limitMs);
  });
  return Promise.race([current.parseAsync(bytes), timeout]).finally(() => clearTimeout(timer));
}

export async function readRhino({ source }) {
  if (!generatedCodeAllowed()) throw new UserFacingError(RHINO_BLOCKED_MESSAGE);
  const document = await decodeWithin(await source.readBytes(), DECODE_LIMIT_MS);
  return { root: normalizeScene(document), sourceUnit: rhinoDocumentUnit(document) };
}
