// The worker side of the job protocol: each request { id, op, ... } runs the operation named by
// `op` and is answered with progress replies and one done or error reply carrying its id.
import { isUserFacing } from './user-facing-error.js';

const messageOf = (error) => (typeof error?.message === 'string' && error.message ? error.message : String(error));

export const unknownOperationText = (op) => `Фоновый поток не знает операцию «${String(op)}».`;

/**
 * Runs one request. operations: { [op]: (request, job) => result or a promise of it }, where
 * job.progress(pct, label) reports progress and job.transfer(...buffers) moves buffers of the
 * result with the done reply. post(message, transfer) sends a reply.
 */
export async function answerJob(operations, request, post) {
  const { id, op } = request ?? {};
  if (typeof id !== 'number') return;
  const transfer = new Set();
  const job = {
    progress(pct, label = '') {
      post({ id, type: 'progress', pct: Math.round(Number(pct) || 0), label: String(label) });
    },
    transfer(...buffers) {
      for (const buffer of buffers) if (buffer) transfer.add(buffer);
    },
  };
  try {
    if (typeof op !== 'string' || !Object.hasOwn(operations, op)) throw new Error(unknownOperationText(op));
    const result = await operations[op](request, job);
    post({ id, type: 'done', result }, [...transfer]);
  } catch (error) {
    post({ id, type: 'error', error: messageOf(error), userFacing: isUserFacing(error) });
  }
}

/** Answers every request the worker receives from its page. */
export function serveJobs(operations, scope = self) {
  scope.addEventListener('message', (event) => {
    answerJob(operations, event.data, (message, transfer = []) => scope.postMessage(message, transfer));
  });
}
