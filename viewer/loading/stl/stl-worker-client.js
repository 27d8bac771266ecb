// Reading an STL on a worker of its own, made for one read and ended with it: the worker
// fetches the file itself, so its bytes never pass through the interface thread. Where
// workers do not exist (Node) the same functions run in place.
import { isPlainBinaryStl, parseBinaryStl } from './binary-stl.js';
import { UserFacingError } from '../../base/user-facing-error.js';
import { WorkerCancelledError } from '../../base/worker-job-client.js';

export const STL_WORKER_FAILED_TEXT = 'Ошибка фонового потока чтения STL';

/** Whether reads run on a worker (and so can be cancelled). */
export const stlWorkersAvailable = () => typeof Worker !== 'undefined';

// Handed-over bytes go to the worker as copies of this size, one in flight, so only a piece of
// the file exists twice at any time.
const PIECE_BYTES = 8 * 2 ** 20;

/** Feeds `bytes` to the worker piece by piece, the next piece when the worker took the last. */
function feeder(worker, bytes, stopped) {
  let at = 0;
  const next = () => {
    if (stopped() || at >= bytes.byteLength) return;
    const piece = bytes.slice(at, at + PIECE_BYTES);
    at += piece.byteLength;
    worker.postMessage({ piece }, [piece]);
  };
  worker.postMessage({ length: bytes.byteLength });
  next();
  return next;
}

/**
 * Source: { url }, { url, handed } (handed: a promise of the file's bytes as the host hands them
 * over, or null, then the worker fetches the URL) or { bytes } (an ArrayBuffer, moved to the
 * worker). The worker starts at once. Resolves { mesh } (see
 * parseBinaryStl) or { bytes } for STL files the library reader must take. `onProgress(phase,
 * done, total)` follows the reading ('read', bytes) and the parsing ('parse', facets). Aborting
 * `signal` ends the worker, its read and parse with it, and fails with WORKER_CANCELLED.
 */
export function readStlOffThread(source, { onProgress, readBytes, signal } = {}) {
  if (signal?.aborted) return Promise.reject(new WorkerCancelledError());
  if (!stlWorkersAvailable()) return readInPlace(source, readBytes, onProgress);
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('../../workers/stl-worker.js', import.meta.url), { type: 'module' });
    const cancel = () => finish(reject, new WorkerCancelledError());
    let settled = false;
    function finish(settle, value) {
      if (settled) return;
      settled = true;
      worker.terminate();
      signal?.removeEventListener('abort', cancel);
      settle(value);
    }
    signal?.addEventListener('abort', cancel);
    let feedNext = () => {};
    worker.addEventListener('message', ({ data }) => {
      if (data?.type === 'taken') feedNext();
      else if (data?.type === 'progress') onProgress?.(data.phase, data.done, data.total);
      else if (data?.type === 'mesh') finish(resolve, { mesh: data.mesh });
      else if (data?.type === 'bytes') finish(resolve, { bytes: data.bytes });
      else if (data?.type === 'error') finish(reject, data.userFacing ? new UserFacingError(data.message) : new Error(data.message));
    });
    worker.addEventListener('error', (event) => {
      event.preventDefault?.();
      finish(reject, event.message ? new Error(event.message) : new UserFacingError(STL_WORKER_FAILED_TEXT));
    });
    if (source.bytes) {
      worker.postMessage({ bytes: source.bytes }, [source.bytes]);
    } else if (source.handed) {
      source.handed.then((handed) => {
        if (settled) return;
        if (!handed) {
          worker.postMessage({ url: source.url });
          return;
        }
        onProgress?.('read', handed.byteLength, handed.byteLength);
        feedNext = feeder(worker, handed, () => settled);
      }, (error) => finish(reject, error));
    } else {
      worker.postMessage({ url: source.url });
    }
  });
}

async function readInPlace(source, readBytes, onProgress) {
  const bytes = source.bytes ?? await readBytes();
  if (!isPlainBinaryStl(bytes)) return { bytes };
  return { mesh: parseBinaryStl(bytes, { onProgress: (done, total) => onProgress?.('parse', done, total) }) };
}
