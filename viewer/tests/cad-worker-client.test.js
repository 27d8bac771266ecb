import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCadWorkerClient } from '../loading/cad/cad-worker-client.js';

// A stand-in worker that records what it is sent and replies or fails when the test says so.
class FakeWorker extends EventTarget {
  constructor() {
    super();
    this.sent = [];
    this.terminated = false;
  }
  postMessage(message, transfer) {
    this.sent.push({ message, transfer });
  }
  terminate() {
    this.terminated = true;
  }
  reply(data) {
    this.dispatchEvent(new MessageEvent('message', { data }));
  }
  crash(message) {
    const event = new Event('error', { cancelable: true });
    if (message !== undefined) event.message = message;
    this.dispatchEvent(event);
    return event;
  }
}

function clientWithFakes() {
  const workers = [];
  const client = createCadWorkerClient({ createWorker: () => workers[workers.push(new FakeWorker()) - 1] });
  return { client, workers };
}

const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error: error.message }));

test('requests are numbered from 1 and each waits for the reply with its own id', async () => {
  const { client, workers } = clientWithFakes();
  const first = settle(client.request('step', new Uint8Array([1]), { linearDeflection: 1 }));
  const second = settle(client.request('iges', new Uint8Array([2]), {}));
  const third = settle(client.request('brep', new Uint8Array([3]), {}));
  assert.equal(workers.length, 1);
  const [worker] = workers;
  assert.deepEqual(worker.sent.map((s) => [s.message.id, s.message.format]), [[1, 'step'], [2, 'iges'], [3, 'brep']]);

  worker.reply({ id: 3, type: 'error', error: 'сбой разбора' });
  worker.reply({ id: 99, type: 'done', result: 'чужой ответ' });
  worker.reply({ id: 1, type: 'error', error: '' });
  worker.reply({ id: 2, type: 'done', result: { meshes: [] } });
  assert.deepEqual(await first, { error: 'Ошибка OpenCASCADE' });
  assert.deepEqual(await second, { value: { meshes: [] } });
  assert.deepEqual(await third, { error: 'сбой разбора' });
});

test('the file bytes are moved, a view into a larger buffer moves only its own bytes', async () => {
  const { client, workers } = clientWithFakes();
  const whole = new Uint8Array([1, 2, 3]);
  client.request('step', whole, {});
  const { message, transfer } = workers[0].sent[0];
  assert.equal(message.buffer, whole.buffer);
  assert.deepEqual(transfer, [whole.buffer]);

  const larger = new Uint8Array([9, 9, 4, 5, 9]);
  client.request('step', larger.subarray(2, 4), {});
  const moved = workers[0].sent[1].message.buffer;
  assert.deepEqual([...new Uint8Array(moved)], [4, 5]);
  assert.deepEqual(workers[0].sent[1].transfer, [moved]);
  assert.notEqual(moved, larger.buffer);

  assert.match((await settle(client.request('step', 'not bytes', {}))).error, /массивом байтов/);
});

test('a worker error fails its pending requests and the next request starts a fresh worker', async () => {
  const { client, workers } = clientWithFakes();
  const pending = [settle(client.request('step', new Uint8Array(1), {})), settle(client.request('step', new Uint8Array(1), {}))];
  const event = workers[0].crash('Uncaught RangeError: out of memory');
  assert.equal(event.defaultPrevented, true);
  assert.equal(workers[0].terminated, true);
  for (const result of await Promise.all(pending)) assert.deepEqual(result, { error: 'Uncaught RangeError: out of memory' });

  const next = settle(client.request('stp', new Uint8Array(1), {}));
  assert.equal(workers.length, 2);
  assert.equal(workers[1].sent[0].message.id, 3); // the counter is never reset
  workers[1].reply({ id: 3, type: 'done', result: 'ok' });
  assert.deepEqual(await next, { value: 'ok' });
});

test('an error without a message uses the generic worker text', async () => {
  const { client, workers } = clientWithFakes();
  const request = settle(client.request('step', new Uint8Array(1), {}));
  workers[0].crash();
  assert.deepEqual(await request, { error: 'Ошибка Web Worker OpenCASCADE' });
});

test('a worker that cannot be created fails the request and is tried again next time', async () => {
  let attempts = 0;
  const client = createCadWorkerClient({
    createWorker: () => {
      attempts++;
      throw new Error('blocked');
    },
  });
  assert.deepEqual(await settle(client.request('step', new Uint8Array(1), {})), { error: 'Ошибка Web Worker OpenCASCADE: blocked' });
  await settle(client.request('step', new Uint8Array(1), {}));
  assert.equal(attempts, 2);
});

test('a file OpenCascade never finishes fails after a limit scaled to its size, and the next file works', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const workers = [];
  const client = createCadWorkerClient({
    createWorker: () => workers[workers.push(new FakeWorker()) - 1],
    limits: { floorMs: 1000, perMegabyteMs: 1000 },
  });
  const outcomes = [];
  const track = (promise) => promise.then((value) => outcomes.push({ value }), (error) => outcomes.push({ error: error.message }));
  const flush = () => new Promise((resolve) => setImmediate(resolve));

  track(client.request('brep', new Uint8Array(2e6), {}));
  t.mock.timers.tick(2999);
  await flush();
  assert.deepEqual(outcomes, [], 'a 2 MB file has 1 s + 2 s');
  t.mock.timers.tick(1);
  await flush();
  assert.deepEqual(outcomes, [{ error: 'OpenCASCADE не ответил за 3 с: разбор файла остановлен (файл, вероятно, повреждён или обрезан).' }]);
  assert.equal(workers[0].terminated, true);

  track(client.request('step', new Uint8Array(1), {}));
  workers[1].reply({ id: 2, type: 'done', result: 'ok' });
  await flush();
  assert.deepEqual(outcomes.at(-1), { value: 'ok' });
});

test('aborting the signal cancels the tessellation and progress reaches the caller', async () => {
  const { client, workers } = clientWithFakes();
  const controller = new AbortController();
  const progress = [];
  const request = settle(client.request('step', new Uint8Array(1), {}, { signal: controller.signal, onProgress: (pct) => progress.push(pct) }));
  workers[0].reply({ id: 1, type: 'progress', pct: 10 });
  controller.abort();
  assert.deepEqual(await request, { error: 'WORKER_CANCELLED' });
  assert.deepEqual(progress, [10]);
  assert.equal(workers[0].terminated, true);
  assert.equal(client.cancel(), false, 'nothing is left to cancel');
});
