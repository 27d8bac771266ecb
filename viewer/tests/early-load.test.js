// The startup model's load begun before the interface: handed over once, to the open of its
// own path, with what it reported so far, and cancelled through the taker's signal.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startEarlyLoad } from '../shell/early-load.js';

/** A load whose request is kept and whose end the test decides. */
function controlledLoad() {
  const load = { request: null };
  load.run = (request) => {
    load.request = request;
    return new Promise((resolve, reject) => Object.assign(load, { resolve, reject }));
  };
  return load;
}

function recordingBusy() {
  const seen = [];
  return {
    seen,
    signal: new AbortController().signal,
    onStatus: (text, options) => seen.push(['status', text, options]),
    onProgress: (fraction) => seen.push(['progress', fraction]),
  };
}

const start = (load, path = '/m/part.stl') => startEarlyLoad(
  path, { load: load.run, readMeta: async (p) => ({ name: p.split('/').pop() }) }, { cadQuality: 'standard' },
);

test('the load is handed once, to its own path, with what it reported before and after', async () => {
  const load = controlledLoad();
  const early = start(load);
  assert.equal(load.request.filePath, '/m/part.stl');
  assert.equal(load.request.cadQuality, 'standard');
  load.request.onStatus('Чтение', { cancellable: false });
  load.request.onStatus('Загрузка STL геометрии…', { cancellable: true });
  load.request.onProgress(0.2);
  load.request.onProgress(0.3);

  assert.equal(early.take('/m/other.stl', recordingBusy()), null);
  const busy = recordingBusy();
  const taken = early.take('/m/part.stl', busy);
  assert.equal(early.take('/m/part.stl', recordingBusy()), null);
  load.request.onProgress(0.9);
  assert.deepEqual(busy.seen, [
    ['status', 'Загрузка STL геометрии…', { cancellable: true }], ['progress', 0.3], ['progress', 0.9],
  ]);
  assert.deepEqual(await taken.meta, { name: 'part.stl' });
  load.resolve({ root: 'model' });
  assert.deepEqual(await taken.loading, { root: 'model' });
});

test('aborting the taker\'s signal cancels the load, also when it was aborted before', () => {
  for (const abortFirst of [false, true]) {
    const load = controlledLoad();
    const early = start(load);
    const controller = new AbortController();
    if (abortFirst) controller.abort();
    early.take('/m/part.stl', { ...recordingBusy(), signal: controller.signal });
    assert.equal(load.request.signal.aborted, abortFirst);
    controller.abort();
    assert.equal(load.request.signal.aborted, true);
  }
});

test('flowing: at the first progress, or when the load ends without any', async () => {
  const reported = controlledLoad();
  let flowed = false;
  start(reported).flowing.then(() => { flowed = true; });
  await Promise.resolve();
  assert.equal(flowed, false);
  reported.request.onProgress(0.01);
  await new Promise((resolve) => { setTimeout(resolve, 0); });
  assert.equal(flowed, true);

  const failing = controlledLoad();
  const early = start(failing);
  failing.reject(new Error('нет файла'));
  await early.flowing;
  await assert.rejects(early.take('/m/part.stl', recordingBusy()).loading, /нет файла/);
});
