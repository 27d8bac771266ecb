// The event emitter behind `viewer.on`: delivery order, unsubscribing, changes to the
// subscriptions while an event is delivered, a throwing handler, and names it does not carry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Emitter } from '../base/emitter.js';
import { VIEWER_EVENTS } from '../core/viewer-events.js';

function recording(names = ['a', 'b']) {
  const errors = [];
  const emitter = new Emitter(names, (error, name) => errors.push([name, error.message]));
  return { emitter, errors };
}

test('handlers get the payload in subscription order; each unsubscribe removes only its own subscription', () => {
  const { emitter } = recording();
  const seen = [];
  const twice = (payload) => seen.push(`twice:${payload}`);
  const offFirst = emitter.on('a', (payload) => seen.push(`first:${payload}`));
  const offTwiceA = emitter.on('a', twice);
  emitter.on('a', twice);
  emitter.on('b', (payload) => seen.push(`b:${payload}`));

  emitter.emit('a', 1);
  assert.deepEqual(seen, ['first:1', 'twice:1', 'twice:1']);

  seen.length = 0;
  offFirst();
  offTwiceA();
  offTwiceA();
  emitter.emit('a', 2);
  emitter.emit('b', 3);
  assert.deepEqual(seen, ['twice:2', 'b:3'], 'the second subscription of the same function stays');

  seen.length = 0;
  emitter.clear();
  emitter.emit('a', 4);
  emitter.emit('b', 5);
  assert.deepEqual(seen, []);
});

test('a handler that throws does not keep the others from the event, and its error is reported with the name', () => {
  const { emitter, errors } = recording();
  const seen = [];
  emitter.on('a', () => seen.push('before'));
  emitter.on('a', () => { throw new Error('broken panel'); });
  emitter.on('a', () => seen.push('after'));
  emitter.emit('a');
  emitter.emit('a');
  assert.deepEqual(seen, ['before', 'after', 'before', 'after']);
  assert.deepEqual(errors, [['a', 'broken panel'], ['a', 'broken panel']]);
});

test('subscriptions changed during delivery take effect from the next event', () => {
  const { emitter } = recording();
  const seen = [];
  let offLater = null;
  emitter.on('a', (payload) => {
    seen.push(`first:${payload}`);
    offLater?.();
    emitter.on('a', () => seen.push(`added:${payload}`));
  });
  offLater = emitter.on('a', () => seen.push('removed before its turn'));
  emitter.emit('a', 1);
  assert.deepEqual(seen, ['first:1'], 'unsubscribed handler skipped, new handler waits');
  seen.length = 0;
  emitter.emit('a', 2);
  assert.deepEqual(seen, ['first:2', 'added:1']);
});

test('names outside the list and handlers that are not functions are refused', () => {
  const { emitter } = recording();
  const cases = [
    ['subscribe to an unknown name', () => emitter.on('c', () => {}), /Неизвестное событие: c/],
    ['emit an unknown name', () => emitter.emit('onStatsChange', {}), /Неизвестное событие: onStatsChange/],
    ['subscribe a non-function', () => emitter.on('a', 'handler'), /должен быть функцией/],
  ];
  for (const [label, act, message] of cases) assert.throws(act, { name: 'TypeError', message }, label);
});

test('the viewer events are distinct and include the notifications the application listens to', () => {
  assert.equal(new Set(VIEWER_EVENTS).size, VIEWER_EVENTS.length);
  const viewerEvents = new Emitter(VIEWER_EVENTS);
  for (const name of ['grid-step', 'fly-mode', 'stats', 'metrics', 'tree', 'selection', 'measure-step', 'notes', 'split-view', 'rigging']) {
    assert.doesNotThrow(() => viewerEvents.on(name, () => {}), name);
  }
});
