// Keyboard bindings of commands: whether a key event matches one, whether two can take the same
// key press, and the text a binding is listed with. Letters and digits are matched by physical
// key (`code`), so they work in any keyboard layout; Escape, "?", "0" and the arrows by `key`.
//
// A binding: { code | key: string or list, mod, ctrl, shift, anywhere, when(), args, order }
//   mod: true       Ctrl or Cmd is required;
//   ctrl: true      Ctrl is required, 'any' allowed, false (default) not allowed (nor Cmd);
//   shift: true     required, false not allowed, absent: either;
//   anywhere: true  matched in typing fields and over dialogs, whatever the modifiers;
//   when()          the binding applies only while it returns true;
//   args            the arguments the command is run with;
//   order           precedence (lower first; see shortcut-order.js).
// Alt is never part of a shortcut.

const asList = (value) => (value === undefined ? [] : [].concat(value));

// The modifier states a binding accepts: for Ctrl/Cmd 'none', 'ctrl', 'cmd'; for Shift 0, 1.
function ctrlStates(binding) {
  if (binding.anywhere) return ['none', 'ctrl', 'cmd'];
  if (binding.mod) return ['ctrl', 'cmd'];
  if (binding.ctrl === true) return ['ctrl'];
  if (binding.ctrl === 'any') return ['none', 'ctrl'];
  return ['none'];
}

function shiftStates(binding) {
  if (binding.anywhere || binding.shift === undefined) return [0, 1];
  return binding.shift ? [1] : [0];
}

function ctrlStateOf(event) {
  if (event.metaKey) return 'cmd';
  return event.ctrlKey ? 'ctrl' : 'none';
}

/** Whether the key event is the binding's key with modifiers it accepts (its `when` not asked). */
export function matchesKey(binding, event) {
  const keyHit = asList(binding.code).includes(event.code) || asList(binding.key).includes(event.key);
  if (!keyHit) return false;
  if (binding.anywhere) return true;
  if (event.altKey) return false;
  return ctrlStates(binding).includes(ctrlStateOf(event)) && shiftStates(binding).includes(event.shiftKey ? 1 : 0);
}

const intersects = (a, b) => a.some((x) => b.includes(x));

/** Whether one key press could match both bindings. */
export function bindingsOverlap(a, b) {
  const sameKey = intersects(asList(a.code), asList(b.code)) || intersects(asList(a.key), asList(b.key));
  return sameKey && intersects(ctrlStates(a), ctrlStates(b)) && intersects(shiftStates(a), shiftStates(b));
}

const CODE_TEXT = {
  Space: 'Space', Slash: '/', BracketLeft: '[', BracketRight: ']', ArrowUp: '↑', ArrowDown: '↓',
};
const KEY_TEXT = { Escape: 'Esc', ArrowLeft: '←', ArrowRight: '→', ArrowUp: '↑', ArrowDown: '↓', ' ': 'Space' };

function codeText(code) {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit\d$/.test(code)) return code.slice(5);
  if (/^Numpad\d$/.test(code)) return `Num${code.slice(6)}`;
  return CODE_TEXT[code] ?? code;
}

/** The texts a binding is listed with, one per key it matches, such as "Ctrl+Shift+O" or "G". */
export function describeBinding(binding) {
  const prefix = `${binding.mod || binding.ctrl === true ? 'Ctrl+' : ''}${binding.shift === true ? 'Shift+' : ''}`;
  const keys = [...asList(binding.code).map(codeText), ...asList(binding.key).map((k) => KEY_TEXT[k] ?? k)];
  return keys.map((k) => prefix + k);
}
