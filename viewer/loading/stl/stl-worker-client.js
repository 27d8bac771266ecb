// Reading an STL on a worker of its own, made for one read and ended with it: the worker
// fetches the file itself, so its bytes never pass through the interface thread. Where
// workers do not exist (Node) the same functions run in place.
import { isPlainBinaryStl, parseBinaryStl } from './binary-stl.js';
import { UserFacingError } from '../../base/user-facing-error.js';
import { WorkerCancelledError } from '../../base/worker-job-client.js';

export const STL_WORKER_FAILED_TEXT = 'Ошибка фонового потока чтения STL';

/** Whether reads run on a worker (and so can be cancelled). */
export const stlWorkersAvailable = () => typeof Worker !== 'undefined';

// A handed-over file is read into one buffer of this size and goes to the worker as copies of
// each piece, many in flight: the interface thread that reads them is busy for a second or more
// while the interface is built, and the worker parses a piece in about 20 ms, so a file of up to
// 256 MiB goes ahead at once and is parsed meanwhile. No more than PIECES_AHEAD + 1 pieces of the
// file are held at any time; each is garbage once parsed and goes with the worker.
const PIECE_BYTES = 8 * 2 ** 20;
const PIECES_AHEAD = 32;

const SHORTER_TEXT = 'Ошибка чтения файла: файл стал короче, чем был при открытии.';

/**
 * Feeds a handed file to the worker piece by piece, a next piece each time the worker took one;
 * reports the read as begun (0 bytes) once the first pieces are on their way.
 */
function feeder(worker, file, onProgress) {
  const buffer = new ArrayBuffer(Math.max(1, Math.min(PIECE_BYTES, file.size)));
  let sent = 0;
  const next = () => {
    if (sent >= file.size) return;
    const count = file.readInto(buffer);
    if (count === 0) throw new UserFacingError(SHORTER_TEXT);
    const piece = buffer.slice(0, count);
    sent += count;
    worker.postMessage({ piece }, [piece]);
  };
  worker.postMessage({ length: file.size });
  for (let i = 0; i < PIECES_AHEAD; i += 1) next();
  onProgress?.('read', 0, file.size);
  return next;
}

/**
 * Source: { url }, { url, handed } (handed: a promise of the file as the host hands it over, see
 * readHandedFile, or of null, then the worker fetches the URL) or { bytes } (an ArrayBuffer, moved
 * to the worker). The worker starts at once. Resolves { mesh } (see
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
    let handedFile = null;
    function finish(settle, value) {
      if (settled) return;
      settled = true;
      handedFile?.close();
      worker.terminate();
      signal?.removeEventListener('abort', cancel);
      settle(value);
    }
    signal?.addEventListener('abort', cancel);
    let feedNext = () => {};
    const feed = () => {
      try {
        feedNext();
      } catch (error) {
        finish(reject, error);
      }
    };
    worker.addEventListener('message', ({ data }) => {
      if (data?.type === 'taken') feed();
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
        if (settled) {
          handed?.close();
          return;
        }
        if (!handed) {
          worker.postMessage({ url: source.url });
          return;
        }
        handedFile = handed;
        try {
          feedNext = feeder(worker, handed, onProgress);
        } catch (error) {
          finish(reject, error);
        }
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
