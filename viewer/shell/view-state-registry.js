// The one registry of view-state participants: { key, scopes, order, capture(), restore(value),
// reset() }. Tab switching, live reload and inspection projects capture and restore the user's
// view through it; each feature that holds part of the view registers itself.
//
// Scopes say when a participant takes part: "tab" (kept per tab across tab switches), "reload"
// (kept across a reload of the file), "project" (stored in inspection projects). A record is a
// plain object with one field per participant key; restoring runs the participants in their
// order (lower first), skipping keys the record does not hold.

export const VIEW_STATE_SCOPES = Object.freeze(['tab', 'reload', 'project']);

/** Restore order: units and up axis first (coordinates depend on them), the camera last. */
export const VIEW_STATE_ORDER = Object.freeze({
  units: 10,
  upAxis: 20,
  transform: 30,
  display: 35,
  clipping: 40,
  shading: 50,
  measurements: 60,
  annotations: 70,
  camera: 100,
});

const isThenable = (value) => value !== null && typeof value?.then === 'function';

export function createViewStateRegistry() {
  let participants = [];

  function register(participant) {
    const { key, scopes = VIEW_STATE_SCOPES } = participant ?? {};
    if (typeof key !== 'string' || !key) throw new Error('A view-state participant needs a key');
    if (participants.some((p) => p.key === key)) throw new Error(`View-state key "${key}" is already registered`);
    for (const name of ['capture', 'restore']) {
      if (typeof participant[name] !== 'function') throw new Error(`View-state participant "${key}" has no ${name}`);
    }
    const unknown = scopes.find((s) => !VIEW_STATE_SCOPES.includes(s));
    if (unknown) throw new Error(`View-state participant "${key}" names an unknown scope "${unknown}"`);
    const entry = Object.freeze({ order: Number.MAX_SAFE_INTEGER, ...participant, scopes: Object.freeze([...scopes]) });
    participants = [...participants, entry].sort((a, b) => a.order - b.order);
  }

  const inScope = (scope) => participants.filter((p) => p.scopes.includes(scope));

  /** A record with each participant's current value. */
  function capture(scope) {
    const record = {};
    for (const p of inScope(scope)) record[p.key] = p.capture();
    return record;
  }

  /**
   * Gives each participant its value from the record, in order. Runs synchronously until a
   * participant's restore returns a promise; the rest then wait for it. The returned promise
   * settles when every participant is done.
   */
  function restore(record, scope) {
    let pending = null;
    for (const p of inScope(scope)) {
      if (!record || record[p.key] === undefined) continue;
      const value = record[p.key];
      if (pending) {
        pending = pending.then(() => p.restore(value));
        continue;
      }
      const result = p.restore(value);
      if (isThenable(result)) pending = Promise.resolve(result);
    }
    return pending ?? Promise.resolve();
  }

  /** Returns every participant of the scope to its start state (those that have one). */
  function reset(scope) {
    for (const p of inScope(scope)) p.reset?.();
  }

  return { register, capture, restore, reset, keys: (scope) => inScope(scope).map((p) => p.key) };
}
