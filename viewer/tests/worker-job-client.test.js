// The worker job client against stand-in workers: replies matched by id, progress, transfers,
// cancel, crash, the watchdog for a worker that never answers or was terminated from outside,
// and the worker-side answers (unknown operation, the project's own errors) end to end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createWorkerJobClient, WORKER_CANCELLED } from '../base/worker-job-client.js';
import { answerJob, unknownOperationText } from '../base/worker-job-answers.js';
import { UserFacingError, isUserFacing } from '../base/user-facing-error.js';

// Records what it is sent; replies, crashes or is terminated when the case says so. Once
// terminated (by anyone) it stays silent, as a real terminated worker does.
class FakeWorker extends EventTarget {
  constructor() {
    super();
    this.sent = [];
    this.terminated = false;
  }
  postMessage(message, transfer) {
    if (message?.op === 'uncloneable') throw new Error('DataCloneError');
    this.sent.push({ message, transfer });
  }
  terminate() { this.terminated = true; }
  reply(data) {
    if (!this.terminated) this.dispatchEvent(Object.assign(new Event('message'), { data }));
  }
  crash(message) {
    const event = new Event('error', { cancelable: true });
    if (message !== undefined) event.message = message;
    this.dispatchEvent(event);
    return event;
  }
}

// A stand-in whose jobs the real worker-side answerer runs against `operations`.
class AnsweringWorker extends FakeWorker {
  constructor(operations) {
    super();
    this.operations = operations;
  }
  postMessage(message, transfer) {
    super.postMessage(message, transfer);
    setImmediate(() => answerJob(this.operations, message, (reply) => this.reply(reply)));
  }
}

const OPERATIONS = {
  echo: ({ value }, job) => {
    job.progress(49.6, 'половина');
    const buffer = new ArrayBuffer(4);
    job.transfer(buffer, buffer, null);
    return { value, buffer };
  },
  refuse: () => { throw new UserFacingError('Файл повреждён.'); },
  trip: () => { throw new TypeError('x is not a function'); },
};

const flush = () => new Promise((resolve) => setImmediate(resolve));

function harness(t, { answering = false, endWhenIdle = false } = {}) {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const workers = [];
  const client = createWorkerJobClient({
    createWorker: () => workers[workers.push(answering ? new AnsweringWorker(OPERATIONS) : new FakeWorker()) - 1],
    crashText: 'сбой потока',
    failedReplyText: 'пустая ошибка',
    hangText: (s) => `поток молчит ${s} с`,
    endWhenIdle,
  });
  /** Starts a job; its `outcome` reads "pending" until it settles. */
  const start = (op, fields, options) => {
    const job = { progress: [], outcome: 'pending' };
    client.run(op, fields, { ...options, onProgress: (pct, label) => job.progress.push([pct, label]) }).then(
      (value) => { job.outcome = { value }; },
      (error) => { job.outcome = { error: error.message, userFacing: isUserFacing(error) }; },
    );
    return job;
  };
  const tick = async (ms) => {
    t.mock.timers.tick(ms);
    await flush();
  };
  return { client, workers, start, tick, lastId: () => workers.at(-1).sent.at(-1).message.id };
}

const CASES = [
  {
    name: 'a job posts its fields, id and op with the transfer list, reports progress and resolves with its result',
    async drive(t) {
      const h = harness(t);
      const buffer = new ArrayBuffer(8);
      const job = h.start('sum', { buffer, scale: 2 }, { transfer: [buffer] });
      const [{ message, transfer }] = h.workers[0].sent;
      const reply = (data) => h.workers[0].reply({ id: message.id, ...data });
      reply({ type: 'progress', pct: 12, label: 'Подготовка…' });
      reply({ type: 'progress', pct: 'много' });
      h.workers[0].reply({ id: message.id + 1, type: 'done', result: 'чужой' });
      h.workers[0].reply({ type: 'done', result: 'без номера' });
      reply({ type: 'note' });
      reply({ type: 'done', result: 42 });
      await flush();
      return { message, sameBuffer: message.buffer === buffer && transfer[0] === buffer, job, pending: h.client.pendingCount };
    },
    expect: {
      message: { buffer: new ArrayBuffer(8), scale: 2, id: 1, op: 'sum' },
      sameBuffer: true,
      job: { progress: [[12, 'Подготовка…'], [0, '']], outcome: { value: 42 } },
      pending: 0,
    },
  },
  {
    name: 'error replies fail their job; the project\'s own errors come back as such, an empty one gets the default text',
    async drive(t) {
      const h = harness(t);
      const jobs = [h.start('a'), h.start('b'), h.start('c')];
      const [a, b, c] = h.workers[0].sent.map((s) => s.message.id);
      h.workers[0].reply({ id: c, type: 'error', error: '' });
      h.workers[0].reply({ id: a, type: 'error', error: 'Файл повреждён.', userFacing: true });
      h.workers[0].reply({ id: b, type: 'error', error: 'RangeError: too deep' });
      await flush();
      return { outcomes: jobs.map((j) => j.outcome), terminated: h.workers[0].terminated };
    },
    expect: {
      outcomes: [
        { error: 'Файл повреждён.', userFacing: true },
        { error: 'RangeError: too deep', userFacing: false },
        { error: 'пустая ошибка', userFacing: true },
      ],
      terminated: false,
    },
  },
  {
    name: 'cancel terminates the worker, fails every pending job with WORKER_CANCELLED, and the next job gets a new worker',
    async drive(t) {
      const h = harness(t);
      const jobs = [h.start('a'), h.start('b')];
      const cancelled = h.client.cancel();
      const again = h.client.cancel();
      h.workers[0].terminated = false;
      h.workers[0].reply({ id: 1, type: 'done', result: 'поздний ответ' });
      const next = h.start('c');
      h.workers[1].reply({ id: h.lastId(), type: 'done', result: 'ok' });
      await flush();
      return { cancelled, again, outcomes: jobs.map((j) => j.outcome), next: next.outcome, workers: h.workers.length, nextId: h.lastId() };
    },
    expect: {
      cancelled: true,
      again: false,
      outcomes: [{ error: WORKER_CANCELLED, userFacing: false }, { error: WORKER_CANCELLED, userFacing: false }],
      next: { value: 'ok' },
      workers: 2,
      nextId: 3,
    },
  },
  {
    name: 'an aborted signal cancels the worker; an already aborted one fails without starting anything',
    async drive(t) {
      const h = harness(t);
      const controller = new AbortController();
      const job = h.start('a', {}, { signal: controller.signal });
      const other = h.start('b');
      controller.abort();
      const early = h.start('c', {}, { signal: controller.signal });
      await flush();
      return { outcomes: [job.outcome, other.outcome, early.outcome], terminated: h.workers[0].terminated, workers: h.workers.length };
    },
    expect: {
      outcomes: Array(3).fill({ error: WORKER_CANCELLED, userFacing: false }),
      terminated: true,
      workers: 1,
    },
  },
  {
    name: 'a crash fails every pending job with its message, is handled, and the next job gets a new worker',
    async drive(t) {
      const h = harness(t);
      const jobs = [h.start('a'), h.start('b')];
      const event = h.workers[0].crash('Uncaught RangeError: out of memory');
      const silent = h.start('c');
      h.workers[1].crash();
      const next = h.start('d');
      h.workers[2].reply({ id: h.lastId(), type: 'done', result: 'ok' });
      await flush();
      return {
        handled: event.defaultPrevented,
        outcomes: [...jobs, silent, next].map((j) => j.outcome),
        terminated: h.workers.map((w) => w.terminated),
      };
    },
    expect: {
      handled: true,
      outcomes: [
        { error: 'Uncaught RangeError: out of memory', userFacing: false },
        { error: 'Uncaught RangeError: out of memory', userFacing: false },
        { error: 'сбой потока', userFacing: true },
        { value: 'ok' },
      ],
      terminated: [true, true, false],
    },
  },
  {
    name: 'a worker that never answers fails its job after its limit, with the queued ones, and is replaced',
    async drive(t) {
      const h = harness(t);
      const hung = h.start('spin', {}, { limitMs: 2500 });
      await h.tick(1000);
      const queued = h.start('after', {}, { limitMs: 100 }); // does not restart the clock
      await h.tick(1499);
      const before = [hung.outcome, queued.outcome];
      await h.tick(1);
      const next = h.start('next', {}, { limitMs: 100 });
      h.workers[1].reply({ id: h.lastId(), type: 'done', result: 'ok' });
      await flush();
      return { before, after: [hung.outcome, queued.outcome], terminated: h.workers[0].terminated, next: next.outcome };
    },
    expect: {
      before: ['pending', 'pending'],
      after: [{ error: 'поток молчит 3 с', userFacing: true }, { error: 'поток молчит 3 с', userFacing: true }],
      terminated: true,
      next: { value: 'ok' },
    },
  },
  {
    name: 'every reply restarts the clock, and a queued job\'s clock starts when the one before it settles',
    async drive(t) {
      const h = harness(t);
      const first = h.start('a', {}, { limitMs: 1000 });
      const second = h.start('b', {}, { limitMs: 1000 });
      const [a, b] = h.workers[0].sent.map((s) => s.message.id);
      await h.tick(900);
      h.workers[0].reply({ id: a, type: 'progress', pct: 50 });
      await h.tick(900);
      h.workers[0].reply({ id: a, type: 'done', result: 'a' });
      await h.tick(900);
      h.workers[0].reply({ id: b, type: 'progress', pct: 10 });
      await h.tick(999);
      const alive = second.outcome;
      await h.tick(1);
      return { first: first.outcome, alive, second: second.outcome };
    },
    expect: { first: { value: 'a' }, alive: 'pending', second: { error: 'поток молчит 1 с', userFacing: true } },
  },
  {
    name: 'a worker terminated from outside, which fires no event, fails its job by the watchdog and is replaced',
    async drive(t) {
      const h = harness(t, { answering: true });
      const first = h.start('echo', { value: 1 }, { limitMs: 5000 });
      await flush();
      h.workers[0].terminate();
      const lost = h.start('echo', { value: 2 }, { limitMs: 5000 });
      await h.tick(5000);
      const next = h.start('echo', { value: 3 }, { limitMs: 5000 });
      await flush();
      await flush();
      return { first: first.outcome.value.value, lost: lost.outcome, next: next.outcome.value.value, workers: h.workers.length };
    },
    expect: { first: 1, lost: { error: 'поток молчит 5 с', userFacing: true }, next: 3, workers: 2 },
  },
  {
    name: 'the worker side answers progress, done with its transfers, its errors, and an unknown operation',
    async drive(t) {
      const h = harness(t, { answering: true });
      const posted = [];
      const post = (message, transfer) => posted.push({ message, transfer });
      await answerJob(OPERATIONS, { id: 7, op: 'echo', value: 'x' }, post);
      await answerJob(OPERATIONS, { op: 'echo' }, post);
      const jobs = [h.start('echo', { value: 'x' }), h.start('refuse'), h.start('trip'), h.start('nope'), h.start('toString')];
      await flush();
      await flush();
      const [done, ...failed] = jobs;
      return {
        posted: posted.map(({ message, transfer }) => [message.type, message.pct ?? null, transfer?.length ?? null]),
        done: [done.progress, done.outcome.value.value],
        failed: failed.map((j) => j.outcome),
        terminated: h.workers[0].terminated,
      };
    },
    expect: {
      posted: [['progress', 50, null], ['done', null, 1]],
      done: [[[50, 'половина']], 'x'],
      failed: [
        { error: 'Файл повреждён.', userFacing: true },
        { error: 'x is not a function', userFacing: false },
        { error: unknownOperationText('nope'), userFacing: false },
        { error: unknownOperationText('toString'), userFacing: false },
      ],
      terminated: false,
    },
  },
  {
    name: 'a client that ends its worker when idle keeps it while any job runs and ends it after the last one settles',
    async drive(t) {
      const h = harness(t, { endWhenIdle: true });
      const jobs = [h.start('a'), h.start('b')];
      const [a, b] = h.workers[0].sent.map((s) => s.message.id);
      h.workers[0].reply({ id: a, type: 'done', result: 1 });
      await flush();
      const afterFirst = h.workers[0].terminated;
      h.workers[0].reply({ id: b, type: 'error', error: 'сбой' });
      await flush();
      const afterLast = h.workers[0].terminated;
      const next = h.start('c');
      h.workers[1].reply({ id: h.lastId(), type: 'done', result: 3 });
      await flush();
      return { afterFirst, afterLast, outcomes: [...jobs, next].map((j) => j.outcome), workers: h.workers.map((w) => w.terminated) };
    },
    expect: {
      afterFirst: false,
      afterLast: true,
      outcomes: [{ value: 1 }, { error: 'сбой', userFacing: false }, { value: 3 }],
      workers: [true, true],
    },
  },
  {
    name: 'a worker that cannot be created or a message that cannot be posted fails that job only',
    async drive(t) {
      let attempts = 0;
      const client = createWorkerJobClient({
        createWorker: () => {
          attempts += 1;
          if (attempts === 1) throw new Error('нет потоков');
          return new FakeWorker();
        },
      });
      const failed = await client.run('a').then(() => 'resolved', (error) => error.message);
      const uncloneable = await client.run('uncloneable').then(() => 'resolved', (error) => error.message);
      return { failed, uncloneable, attempts, pending: client.pendingCount };
    },
    expect: { failed: 'нет потоков', uncloneable: 'DataCloneError', attempts: 2, pending: 0 },
  },
];

for (const { name, drive, expect } of CASES) {
  test(name, async (t) => {
    assert.deepEqual(await drive(t), expect);
  });
}
