// Reading an STL on a worker of its own, made for one read and ended with it: the worker
// fetches the file itself, so its bytes never pass through the interface thread. Where
// workers do not exist (Node) the same functions run in place.
import { isPlainBinaryStl, parseBinaryStl } from './binary-stl.js';
import { UserFacingError } from '../../base/user-facing-error.js';

export const STL_WORKER_FAILED_TEXT = 'Ошибка фонового потока чтения STL';

/**
 * Source: { url } or { bytes } (an ArrayBuffer, moved to the worker). Resolves { mesh } (see
 * parseBinaryStl) or { bytes } for STL files the library reader must take. `onProgress(phase,
 * done, total)` follows the reading ('read', bytes) and the parsing ('parse', facets).
 */
export function readStlOffThread(source, { onProgress, readBytes } = {}) {
  if (typeof Worker === 'undefined') return readInPlace(source, readBytes, onProgress);
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('../../workers/stl-worker.js', import.meta.url), { type: 'module' });
    const finish = (settle, value) => {
      worker.terminate();
      settle(value);
    };
    worker.addEventListener('message', ({ data }) => {
      if (data?.type === 'progress') onProgress?.(data.phase, data.done, data.total);
      else if (data?.type === 'mesh') finish(resolve, { mesh: data.mesh });
      else if (data?.type === 'bytes') finish(resolve, { bytes: data.bytes });
      else if (data?.type === 'error') finish(reject, data.userFacing ? new UserFacingError(data.message) : new Error(data.message));
    });
    worker.addEventListener('error', (event) => {
      event.preventDefault?.();
      finish(reject, event.message ? new Error(event.message) : new UserFacingError(STL_WORKER_FAILED_TEXT));
    });
    if (source.bytes) worker.postMessage({ bytes: source.bytes }, [source.bytes]);
    else worker.postMessage({ url: source.url });
  });
}

async function readInPlace(source, readBytes, onProgress) {
  const bytes = source.bytes ?? await readBytes();
  if (!isPlainBinaryStl(bytes)) return { bytes };
  return { mesh: parseBinaryStl(bytes, { onProgress: (done, total) => onProgress?.('parse', done, total) }) };
}
