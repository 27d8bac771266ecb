// The one registry of the application's commands: { id, label, keys, run, isEnabled, isActive,
// needsModel }. Toolbar buttons, menu items, keyboard shortcuts and the automation objects all
// run commands through it; a feature adds its commands by registering them.
import { bindingsOverlap, describeBinding, matchesKey } from './key-binding.js';

const isEscape = (binding) => [].concat(binding.key ?? []).includes('Escape');
const applies = (binding) => !binding.when || Boolean(binding.when());
const LAST = Number.MAX_SAFE_INTEGER;

/**
 * options: hasModel() — whether a model is shown (for commands with `needsModel`);
 * afterRun(command) — called after every run (the shell refreshes its controls);
 * onNeedsModel(command) — a control ran a `needsModel` command with no model shown;
 * onError(error, command) — a run started by a control or a key failed.
 */
export function createCommandRegistry(options = {}) {
  const {
    hasModel = () => true, afterRun = () => {}, onNeedsModel = () => {}, onError = () => {},
  } = options;
  const commands = new Map();
  let bindings = []; // { binding, command (null: reserved keys), index }, sorted by precedence
  let registered = 0;

  function addBindings(command, list) {
    const added = list.map((binding) => {
      if (binding.code === undefined && binding.key === undefined) {
        throw new Error(`A key of "${command?.id ?? 'reserved keys'}" names no key`);
      }
      return { binding, command, index: registered++ };
    });
    for (const entry of added) {
      if (entry.binding.when) continue;
      const taken = [...bindings, ...added].find((other) => other !== entry && !other.binding.when
        && bindingsOverlap(other.binding, entry.binding));
      if (taken) {
        const owner = taken.command?.id ?? 'reserved keys';
        throw new Error(`Key ${describeBinding(entry.binding).join(', ')} of "${command?.id}" is already taken by "${owner}"`);
      }
    }
    bindings = [...bindings, ...added].sort((a, b) => (a.binding.order ?? LAST) - (b.binding.order ?? LAST) || a.index - b.index);
  }

  function register(command) {
    if (!command || typeof command.id !== 'string' || !command.id) throw new Error('A command needs an id');
    if (commands.has(command.id)) throw new Error(`Command "${command.id}" is already registered`);
    if (typeof command.run !== 'function') throw new Error(`Command "${command.id}" has no run`);
    const entry = Object.freeze({ label: '', keys: [], needsModel: false, ...command });
    addBindings(entry, entry.keys);
    commands.set(entry.id, entry);
    return entry;
  }

  /** Keys that belong to a mode while `when()` holds: nothing runs for them. */
  function reserveKeys(binding) {
    if (typeof binding.when !== 'function') throw new Error('Reserved keys need a when() condition');
    addBindings(null, [binding]);
  }

  const get = (id) => commands.get(id) ?? null;

  function isEnabled(id, ...args) {
    const command = get(id);
    return Boolean(command) && (command.isEnabled ? Boolean(command.isEnabled(...args)) : true);
  }

  /** null when the command has no active state (or is not registered). */
  function isActive(id, ...args) {
    const command = get(id);
    return command?.isActive ? Boolean(command.isActive(...args)) : null;
  }

  /** Runs a command and returns what its run returns; failures reach the caller. */
  function run(id, ...args) {
    const command = get(id);
    if (!command) throw new Error(`Unknown command: ${id}`);
    if (!isEnabled(id, ...args)) return undefined;
    let result;
    try {
      result = command.run(...args);
    } finally {
      afterRun(command);
    }
    if (result && typeof result.then === 'function') result.then(() => afterRun(command), () => afterRun(command));
    return result;
  }

  /** A run started by the user: failures go to onError instead of the caller. */
  function trigger(command, args) {
    try {
      const result = run(command.id, ...args);
      if (result && typeof result.then === 'function') result.catch((error) => onError(error, command));
    } catch (error) {
      onError(error, command);
    }
  }

  /** What a control bound to `id` does when used; unregistered or disabled: nothing. */
  function runFromControl(id, ...args) {
    const command = get(id);
    if (!command || !isEnabled(id, ...args)) return false;
    if (command.needsModel && !hasModel()) {
      onNeedsModel(command);
      return false;
    }
    trigger(command, args);
    return true;
  }

  function runBinding(entry, event) {
    const { binding, command } = entry;
    if (!command) return null;
    const args = binding.args ?? [];
    if (!isEnabled(command.id, ...args) || (command.needsModel && !hasModel())) return null;
    if (!isEscape(binding)) event.preventDefault?.();
    trigger(command, args);
    return command.id;
  }

  /**
   * Runs the shortcut for a key press and returns the id of the command run, or null.
   * env: { inTextField, blocked (a dialog or the busy overlay is up), leaveField() }.
   * Order: bindings marked `anywhere` (F11); in a typing field only Escape, which leaves it;
   * Escape runs its first applicable step; while blocked nothing else; then the other bindings
   * by precedence — the first that matches and applies decides, even when it cannot run.
   */
  function dispatchKey(event, env = {}) {
    for (const entry of bindings) {
      if (entry.binding.anywhere && matchesKey(entry.binding, event) && applies(entry.binding)) return runBinding(entry, event);
    }
    if (env.inTextField) {
      if (event.key === 'Escape') env.leaveField?.();
      return null;
    }
    if (event.key === 'Escape') {
      for (const entry of bindings) {
        if (!isEscape(entry.binding) || !applies(entry.binding)) continue;
        if (entry.command && isEnabled(entry.command.id, ...(entry.binding.args ?? []))) return runBinding(entry, event);
      }
      return null;
    }
    if (env.blocked) return null;
    for (const entry of bindings) {
      if (entry.binding.anywhere || isEscape(entry.binding)) continue;
      if (matchesKey(entry.binding, event) && applies(entry.binding)) return runBinding(entry, event);
    }
    return null;
  }

  /** The registered commands in registration order, with the keys they are listed with. */
  function list() {
    return [...commands.values()].map((command) => ({
      id: command.id,
      label: command.label,
      keys: [...new Set(command.keys.flatMap(describeBinding))],
      needsModel: Boolean(command.needsModel),
      enabled: isEnabled(command.id),
      active: isActive(command.id),
    }));
  }

  return { register, reserveKeys, get, has: (id) => commands.has(id), isEnabled, isActive, run, runFromControl, dispatchKey, list };
}
