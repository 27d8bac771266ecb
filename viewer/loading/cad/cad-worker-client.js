// Client of the CAD worker: numbered requests, each waiting for the reply with its own id, and a
// fresh worker after the current one reports an error.
import { UserFacingError } from '../../base/user-facing-error.js';

export const OCCT_WORKER_URL = '/wasm/occt-worker.js';

const FAILED_REPLY_TEXT = 'Ошибка OpenCASCADE';
const WORKER_ERROR_TEXT = 'Ошибка Web Worker OpenCASCADE';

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

export function createCadWorkerClient({ createWorker = () => new Worker(OCCT_WORKER_URL) } = {}) {
  let current = null;
  let nextId = 1;
  const pending = new Map(); // id → { worker, resolve, reject }

  function onMessage(event) {
    const reply = event.data;
    const request = reply && pending.get(reply.id);
    if (!request) return;
    pending.delete(reply.id);
    if (reply.ok) request.resolve(reply.result);
    else request.reject(new UserFacingError(reply.error || FAILED_REPLY_TEXT));
  }

  function startWorker() {
    const started = createWorker();
    const onError = (event) => {
      event?.preventDefault?.(); // handled here, not an uncaught page error
      started.removeEventListener('message', onMessage);
      started.removeEventListener('error', onError);
      started.removeEventListener('messageerror', onError);
      if (started === current) {
        started.terminate();
        current = null;
      }
      const message = event?.message || WORKER_ERROR_TEXT;
      for (const [id, request] of pending) {
        if (request.worker !== started) continue;
        pending.delete(id);
        request.reject(new UserFacingError(message));
      }
    };
    started.addEventListener('message', onMessage);
    started.addEventListener('error', onError);
    started.addEventListener('messageerror', onError);
    return started;
  }

  return {
    /**
     * Sends the file to the worker; the bytes are moved and must not be used afterwards.
     * Resolves with the reply's `result` ({ root, meshes }).
     */
    async request(format, bytes, params) {
      const buffer = transferableBytes(bytes);
      if (!current) {
        try {
          current = startWorker();
        } catch (error) {
          throw new UserFacingError(`${WORKER_ERROR_TEXT}: ${error?.message || error}`);
        }
      }
      const target = current;
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { worker: target, resolve, reject });
        try {
          target.postMessage({ id, format, buffer, params }, [buffer]);
        } catch (error) {
          pending.delete(id);
          reject(error);
        }
      });
    },
  };
}
