// A stand-in for a page worker in Node: each message is answered on a later turn by the worker
// side of the job protocol running `operations`, as the worker's own script would. It can stay
// silent (until crashed or terminated), crash on every message, or fail chosen requests; once
// terminated it says nothing more, as a real terminated worker does.
import { answerJob } from '../base/worker-job-answers.js';

export class InProcessWorker extends EventTarget {
  /** fails(request): true for a request this worker answers with an error. */
  constructor(operations, { silent = false, crashes = false, fails = () => false } = {}) {
    super();
    Object.assign(this, { operations, silent, crashes, fails });
    this.sent = [];
    this.terminated = false;
    this.answered = false;
  }

  postMessage(message) {
    this.sent.push(message);
    if (this.silent) return;
    const copy = structuredClone(message);
    const ops = this.fails(copy)
      ? { ...this.operations, [copy.op]: () => { throw new Error(`сбой ${copy.op}`); } }
      : this.operations;
    setImmediate(() => {
      if (this.terminated) return;
      if (this.crashes) {
        this.crash();
        return;
      }
      answerJob(ops, copy, (data) => {
        if (this.terminated) return;
        this.answered = true;
        this.dispatchEvent(Object.assign(new Event('message'), { data }));
      });
    });
  }

  terminate() { this.terminated = true; }

  crash() { this.dispatchEvent(new Event('error', { cancelable: true })); }
}
