// Rhino 3DM files through the 3DM reader of the rhino3dm library (files under
// /wasm/rhino3dm/, at most two workers), one reader for the viewer's life; the reader's own
// warnings become warning texts.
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

/** Russian names of the object kinds the 3DM reader leaves out when they carry no render mesh. */
const OBJECT_KINDS = new Map([
  ['ObjectType_Brep', 'B-Rep'], ['ObjectType_Extrusion', 'выдавливание'], ['ObjectType_Surface', 'поверхность'],
  ['ObjectType_SubD', 'SubD'], ['ObjectType_Curve', 'кривая'], ['ObjectType_Hatch', 'штриховка'],
]);

const MISSING_MESH = /THREE\.3DMLoader: (\S+) has no associated mesh geometry/;

/**
 * The 3DM reader's own warnings as warning texts: objects left out for want of a render mesh
 * are counted by kind in one warning; any other warning keeps the library's text.
 */
export function rhinoWarnings(document) {
  const kinds = new Map();
  const others = [];
  for (const warning of document?.userData?.warnings ?? []) {
    const text = typeof warning === 'string' ? warning : String(warning?.message ?? '');
    const missing = MISSING_MESH.exec(text);
    if (missing) {
      const kind = OBJECT_KINDS.get(missing[1]) ?? missing[1];
      kinds.set(kind, (kinds.get(kind) ?? 0) + 1);
    } else if (text && !others.includes(`3DM: ${text}`)) {
      others.push(`3DM: ${text}`);
    }
  }
  if (kinds.size === 0) return others;
  const total = [...kinds.values()].reduce((a, b) => a + b, 0);
  const list = [...kinds].map(([kind, count]) => `${kind} ×${count}`).join(', ');
  return [`Не показаны объекты 3DM без сетки отображения: ${total} (${list}). `
    + 'Сохраните файл в Rhino с сетками отображения, чтобы увидеть их.', ...others];
}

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

export async function readRhino({ source, warnings }) {
  if (!generatedCodeAllowed()) throw new UserFacingError(RHINO_BLOCKED_MESSAGE);
  const document = await decodeWithin(await source.readBytes(), DECODE_LIMIT_MS);
  warnings.push(...rhinoWarnings(document));
  return { root: normalizeScene(document), sourceUnit: rhinoDocumentUnit(document) };
}
