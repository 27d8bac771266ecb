// The interface side of every background worker: jobs numbered by id, replies of type progress,
// done or error, transferred buffers, cancel, a watchdog per job and recovery from a worker that
// crashed, hung or vanished, which is replaced on the next job.
import { UserFacingError } from './user-facing-error.js';

export const WORKER_CANCELLED = 'WORKER_CANCELLED';

/** The failure of every job a cancel stopped; flows recognise it by its exact message. */
export class WorkerCancelledError extends Error {
  constructor() {
    super(WORKER_CANCELLED);
    this.name = 'WorkerCancelledError';
  }
}

export const isWorkerCancelled = (error) => error?.message === WORKER_CANCELLED;

const DEFAULT_LIMIT_MS = 60000;

const seconds = (ms) => Math.max(1, Math.ceil(ms / 1000));

/**
 * options:
 *   createWorker()      a Worker-like object (postMessage, terminate, add/removeEventListener);
 *                       it is created on the first job and again after every termination
 *   crashText           failure text of a worker error event that carries no message
 *   failedReplyText     failure text of an error reply without a message
 *   hangText(seconds)   failure text when a job outlives its silence limit
 *   endWhenIdle         terminate the worker whenever no job is pending, so the memory a job
 *                       grew (a kernel's heap only grows) goes back at once
 */
export function createWorkerJobClient({
  createWorker,
  crashText = 'Ошибка фонового вычислительного потока',
  failedReplyText = 'Worker error',
  hangText = (s) => `Фоновый вычислительный поток не отвечал ${s} с и был перезапущен.`,
  endWhenIdle = false,
}) {
  let nextId = 1;
  let current = null; // { worker, detach }
  let watchdog = null;
  // id → { resolve, reject, onProgress, limitMs, release }; in posting order, the worker's order.
  const pending = new Map();

  function settle(id, outcome) {
    const job = pending.get(id);
    if (!job) return;
    pending.delete(id);
    job.release();
    if (endWhenIdle && pending.size === 0) endWorker();
    if ('error' in outcome) job.reject(outcome.error);
    else job.resolve(outcome.result);
  }

  // The oldest pending job is the one the worker runs; it fails when the worker has said
  // nothing for longer than that job's limit. Any reply restarts the clock.
  function armWatchdog() {
    clearTimeout(watchdog);
    watchdog = null;
    const running = pending.values().next().value;
    if (!running) return;
    watchdog = setTimeout(() => {
      watchdog = null;
      stopWorker(new UserFacingError(hangText(seconds(running.limitMs))));
    }, running.limitMs);
    watchdog.unref?.(); // in Node, a watchdog alone does not keep the process alive
  }

  function endWorker() {
    if (!current) return;
    current.detach();
    current.worker.terminate();
    current = null;
  }

  /** Terminates the worker and fails every pending job with `error`. */
  function stopWorker(error) {
    clearTimeout(watchdog);
    watchdog = null;
    endWorker();
    for (const id of [...pending.keys()]) settle(id, { error });
  }

  function replyError(reply) {
    const text = typeof reply.error === 'string' ? reply.error : String(reply.error ?? '');
    if (!text) return new UserFacingError(failedReplyText);
    return reply.userFacing === true ? new UserFacingError(text) : new Error(text);
  }

  function onMessage(event) {
    const reply = event.data;
    if (typeof reply?.id !== 'number' || !pending.has(reply.id)) return;
    if (reply.type === 'progress') {
      const pct = Number(reply.pct);
      pending.get(reply.id).onProgress?.(Number.isFinite(pct) ? pct : 0, typeof reply.label === 'string' ? reply.label : '');
    } else if (reply.type === 'done') {
      settle(reply.id, { result: reply.result });
    } else if (reply.type === 'error') {
      settle(reply.id, { error: replyError(reply) });
    } else {
      return;
    }
    armWatchdog();
  }

  function onCrash(event) {
    event?.preventDefault?.(); // handled here, not an uncaught page error
    // The platform's text is a library failure; our own text is meant for the user.
    stopWorker(event?.message ? new Error(event.message) : new UserFacingError(crashText));
  }

  function ensureWorker() {
    if (current) return current.worker;
    const worker = createWorker();
    worker.addEventListener('message', onMessage);
    worker.addEventListener('error', onCrash);
    worker.addEventListener('messageerror', onCrash);
    current = {
      worker,
      detach() {
        worker.removeEventListener('message', onMessage);
        worker.removeEventListener('error', onCrash);
        worker.removeEventListener('messageerror', onCrash);
      },
    };
    return worker;
  }

  /** Terminates the worker; every pending job fails with WORKER_CANCELLED. False when none was pending. */
  function cancel() {
    if (pending.size === 0) return false;
    stopWorker(new WorkerCancelledError());
    return true;
  }

  /**
   * Posts { id, op, ...fields } with the `transfer` list and resolves with the result of the
   * job's "done" reply. `limitMs`: how long the worker may stay silent while it runs this job.
   * `signal`: aborting it cancels the worker (every job pending on it fails with WORKER_CANCELLED).
   * `onProgress(pct, label)`: the job's progress replies.
   */
  function run(op, fields = {}, { transfer = [], limitMs = DEFAULT_LIMIT_MS, signal, onProgress } = {}) {
    return new Promise((resolve, reject) => {
      if (signal?.aborted) {
        reject(new WorkerCancelledError());
        return;
      }
      let worker;
      try {
        worker = ensureWorker();
      } catch (error) {
        reject(error);
        return;
      }
      const id = nextId++;
      const onAbort = () => cancel();
      signal?.addEventListener('abort', onAbort);
      const release = () => signal?.removeEventListener('abort', onAbort);
      pending.set(id, { resolve, reject, onProgress, limitMs, release });
      try {
        worker.postMessage({ ...fields, id, op }, transfer);
      } catch (error) {
        settle(id, { error });
        return;
      }
      if (pending.size === 1) armWatchdog();
    });
  }

  return {
    run,
    cancel,
    get pendingCount() { return pending.size; },
  };
}
