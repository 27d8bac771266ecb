// The stats worker client: replies matched by id, and a crashed worker failing everything
// pending and being replaced on the next request.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStatsClient, STATS_WORKER_FAILED_TEXT } from '../analysis/stats-client.js';

class FakeWorker extends EventTarget {
  constructor() {
    super();
    this.posted = [];
    this.terminated = false;
  }
  postMessage(message, transfer) { this.posted.push({ message, transfer }); }
  terminate() { this.terminated = true; }
  reply(data) { this.dispatchEvent(Object.assign(new Event('message'), { data })); }
  crash(message) { this.dispatchEvent(Object.assign(new Event('error'), { message })); }
}

function clientWithFakes() {
  const workers = [];
  const client = createStatsClient({ createWorker: () => { workers.push(new FakeWorker()); return workers.at(-1); } });
  return { client, workers };
}

const chunk = () => ({ positions: new Float32Array(9), index: null, matrix: [] });

test('replies settle only the request with their id, in any order', async () => {
  const { client, workers } = clientWithFakes();
  const first = client.requestChunks([chunk()]);
  const second = client.requestChunks([chunk()], ['buffer']);
  const [worker] = workers;
  assert.equal(workers.length, 1, 'one worker serves both');
  const [a, b] = worker.posted.map((p) => p.message.id);
  assert.ok(a > 0 && b > a, 'ids are positive and increasing');
  assert.deepEqual(worker.posted[1].transfer, ['buffer']);
  worker.reply({ id: b + 100, type: 'done', result: { surfaceArea: 1, volume: 1 } });
  worker.reply({ type: 'done', result: { surfaceArea: 1, volume: 1 } });
  worker.reply({ id: b, type: 'done', result: { surfaceArea: 'x', volume: 5 } });
  worker.reply({ id: a, type: 'done', result: { surfaceArea: 3, volume: 4 } });
  assert.deepEqual(await second, { surfaceArea: 0, volume: 5 }, 'a non-numeric value becomes 0');
  assert.deepEqual(await first, { surfaceArea: 3, volume: 4 });
  assert.equal(client.pendingCount, 0);
});

test('an error reply fails its request; nothing to send resolves zeros without a worker', async () => {
  const { client, workers } = clientWithFakes();
  assert.deepEqual(await client.requestChunks([]), { surfaceArea: 0, volume: 0 });
  assert.equal(workers.length, 0);
  const request = client.requestChunks([chunk()]);
  workers[0].reply({ id: workers[0].posted[0].message.id, type: 'error', error: 'ядро не загружено' });
  await assert.rejects(request, { message: 'ядро не загружено' });
});

test('a worker crash fails every pending request, ends the worker, and the next request gets a new one', async () => {
  const { client, workers } = clientWithFakes();
  const pending = [client.requestChunks([chunk()]), client.requestChunks([chunk()])];
  workers[0].crash('');
  for (const request of pending) await assert.rejects(request, { message: STATS_WORKER_FAILED_TEXT });
  assert.equal(workers[0].terminated, true);
  assert.equal(client.pendingCount, 0);

  const next = client.requestChunks([chunk()]);
  assert.equal(workers.length, 2, 'a new worker was made');
  workers[0].reply({ id: 3, type: 'done', result: { surfaceArea: 9, volume: 9 } });
  workers[1].reply({ id: workers[1].posted[0].message.id, type: 'done', result: { surfaceArea: 2, volume: 1 } });
  assert.deepEqual(await next, { surfaceArea: 2, volume: 1 });
  workers[1].crash('сбой');
  assert.equal(workers[1].terminated, true);
});

test('a worker that cannot be created fails the request instead of leaving it pending', async () => {
  const client = createStatsClient({ createWorker: () => { throw new Error('нет потоков'); } });
  await assert.rejects(client.requestChunks([chunk()]), { message: 'нет потоков' });
  assert.equal(client.pendingCount, 0);
});

test('a worker terminated from outside mid-job fails it after a limit scaled to the triangles, and later jobs work', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const workers = [];
  const client = createStatsClient({
    createWorker: () => { workers.push(new FakeWorker()); return workers.at(-1); },
    limits: { floorMs: 1000, perMillionTrianglesMs: 1000 },
  });
  const flush = () => new Promise((resolve) => setImmediate(resolve));
  const outcomes = [];
  // One million triangles in one indexed chunk: a limit of 1 s + 1 s.
  const big = { positions: new Float32Array(9), index: new Uint32Array(3e6), matrix: [] };
  client.requestChunks([big]).then((value) => outcomes.push({ value }), (error) => outcomes.push({ error: error.message }));
  workers[0].terminate(); // from outside: no event follows
  t.mock.timers.tick(1999);
  await flush();
  assert.deepEqual(outcomes, []);
  t.mock.timers.tick(1);
  await flush();
  assert.deepEqual(outcomes, [{ error: 'Фоновый расчёт площади и объёма не отвечал 2 с и был остановлен.' }]);
  assert.equal(client.pendingCount, 0);

  const next = client.requestChunks([chunk()]);
  assert.equal(workers.length, 2);
  workers[1].reply({ id: workers[1].posted[0].message.id, type: 'done', result: { surfaceArea: 6, volume: 1 } });
  assert.deepEqual(await next, { surfaceArea: 6, volume: 1 });
});
