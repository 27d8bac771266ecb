// A ZIP dropped into the browser: only the first model entry is decompressed, never the
// whole archive, and only up to a size a browser tab can hold.
import { unzipSync } from 'fflate';
import { extensionOf } from '../loading/file-names.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const ZIP_ENTRY_MAX_BYTES = 1024 * 1024 * 1024;
export const ZIP_NO_MODELS_MESSAGE = 'В ZIP-архиве не найдено 3D-моделей.';
export const ZIP_TOO_LARGE_MESSAGE = 'Модель в ZIP-архиве слишком велика для открытия в браузере.';


/** Whether an entry name is a model the viewer can open from inside the archive. */
export function isModelEntry(name, isRegistered) {
  if (name.startsWith('__MACOSX') || name.endsWith('/')) return false;
  const ext = extensionOf(name);
  return ext !== 'zip' && ext !== 'v3dproj' && isRegistered(ext);
}

/** Decompresses the first model entry of zip bytes; returns { name, bytes }. */
export function extractFirstModel(bytes, isRegistered) {
  let chosen = null;
  let tooLarge = false;
  const files = unzipSync(bytes, {
    filter: (entry) => {
      if (chosen !== null || !isModelEntry(entry.name, isRegistered)) return false;
      chosen = entry.name;
      if (entry.originalSize > ZIP_ENTRY_MAX_BYTES) {
        tooLarge = true;
        return false;
      }
      return true;
    },
  });
  if (chosen === null) throw new UserFacingError(ZIP_NO_MODELS_MESSAGE);
  if (tooLarge || !files[chosen]) throw new UserFacingError(ZIP_TOO_LARGE_MESSAGE);
  return { name: chosen.split('/').pop(), bytes: files[chosen] };
}

/** The in-memory file of the first model inside a dropped ZIP file. */
export async function readZipEntry(file, isRegistered) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let entry;
  try {
    entry = extractFirstModel(bytes, isRegistered);
  } catch (error) {
    if (error.message === ZIP_NO_MODELS_MESSAGE || error.message === ZIP_TOO_LARGE_MESSAGE) throw error;
    throw new UserFacingError(`Повреждённый ZIP-архив: ${error.message}`, { cause: error });
  }
  return new File([entry.bytes], entry.name);
}
