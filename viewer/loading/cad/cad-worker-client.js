// Client of the CAD worker: tessellation jobs on the worker job client, numbered from 1, with a
// watchdog scaled to the file size and a fresh worker after one crashed, hung or was cancelled.
import { createWorkerJobClient } from '../../base/worker-job-client.js';
import { UserFacingError } from '../../base/user-facing-error.js';

export const OCCT_WORKER_URL = '/wasm/occt-worker.js';
const TESSELLATE_OP = 'tessellate';

const FAILED_REPLY_TEXT = 'Ошибка OpenCASCADE';
const WORKER_ERROR_TEXT = 'Ошибка Web Worker OpenCASCADE';

// How long OpenCascade may stay silent on one file once its module is ready (the worker reports
// that). A grid of tori, the densest surfaces per byte seen, takes about 115 s per megabyte at
// the fine preset here; the rate leaves five times that, the floor covers small files.
export const CAD_LIMITS = Object.freeze({ floorMs: 30000, perMegabyteMs: 600000 });

/** How long the worker may stay silent on a file of `byteLength` bytes. */
export const cadLimitMs = (byteLength, limits = CAD_LIMITS) =>
  limits.floorMs + (byteLength / 1e6) * limits.perMegabyteMs;

const hangText = (s) => `OpenCASCADE не ответил за ${s} с: разбор файла остановлен (файл, вероятно, повреждён или обрезан).`;

/** The file bytes as an ArrayBuffer that may be moved to the worker. */
function transferableBytes(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes;
  if (ArrayBuffer.isView(bytes)) {
    const whole = bytes.buffer instanceof ArrayBuffer
      && bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
    if (whole) return bytes.buffer;
    // A view into a larger (or shared) buffer: move a copy of just the file's bytes.
    return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength).slice().buffer;
  }
  throw new UserFacingError('Содержимое CAD-файла должно быть массивом байтов.');
}

/** createWorker: () => a Worker-like object; limits: { floorMs, perMegabyteMs }. */
export function createCadWorkerClient({ createWorker = () => new Worker(OCCT_WORKER_URL), limits = CAD_LIMITS } = {}) {
  const jobs = createWorkerJobClient({
    createWorker() {
      try {
        return createWorker();
      } catch (error) {
        throw new UserFacingError(`${WORKER_ERROR_TEXT}: ${error?.message || error}`);
      }
    },
    crashText: WORKER_ERROR_TEXT,
    failedReplyText: FAILED_REPLY_TEXT,
    hangText,
  });

  return {
    /**
     * Sends the file to the worker; the bytes are moved and must not be used afterwards.
     * Resolves with the reply's `result` ({ root, meshes }). options: `signal` (aborting it
     * cancels the worker's jobs with WORKER_CANCELLED), `onProgress(pct)`.
     */
    async request(format, bytes, params, { signal, onProgress } = {}) {
      const buffer = transferableBytes(bytes);
      return jobs.run(TESSELLATE_OP, { format, buffer, params }, {
        transfer: [buffer], limitMs: cadLimitMs(buffer.byteLength, limits), signal, onProgress,
      });
    },
    /** Stops every pending tessellation (WORKER_CANCELLED); false when none was pending. */
    cancel: () => jobs.cancel(),
  };
}
