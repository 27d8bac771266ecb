// Keyboard shortcuts, evaluated in a fixed order. Letters and digits are matched by physical
// key (event.code) so they work in any keyboard layout; Escape, "?", "0" and the arrows by key.
// `actions` holds the operations that exist; a shortcut whose operation is absent does nothing.

const isTextTarget = (el) =>
  !!el && (el.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName));

const anyModalOpen = () => document.querySelector('.modal-backdrop.open') !== null;

const digitOf = (event, n) => event.code === `Digit${n}` || event.code === `Numpad${n}`;

/** Runs the first applicable Escape step; the list is ordered by precedence. */
function runEscape(escapeSteps) {
  for (const step of escapeSteps) {
    if (step.applies()) {
      step.run();
      return;
    }
  }
}

export function handleHotkey(event, { actions, escapeSteps, isBusy }) {
  const ctrl = event.ctrlKey || event.metaKey;
  const call = (name, ...args) => {
    const action = actions[name];
    if (!action) return false;
    event.preventDefault();
    action(...args);
    return true;
  };

  if (event.key === 'F11') {
    call('toggleFullscreen');
    return;
  }
  if (isTextTarget(event.target)) {
    if (event.key === 'Escape') event.target.blur();
    return;
  }
  if (event.key === 'Escape') {
    runEscape(escapeSteps);
    return;
  }
  if (anyModalOpen() || isBusy()) return;

  if (ctrl && !event.altKey && event.code === 'KeyO') {
    call('openCommand', event.shiftKey);
    return;
  }
  if (ctrl && !event.altKey && event.code === 'KeyS') {
    call('saveProject');
    return;
  }
  if (event.altKey || event.metaKey) return;
  const plain = !ctrl;

  if (plain && event.code === 'KeyV') return void call('toggleFly');
  if (actions.isFlyMode?.() && ['KeyW', 'KeyA', 'KeyS', 'KeyD', 'KeyQ', 'KeyE', 'ArrowUp', 'ArrowDown'].includes(event.code)) return;
  if (event.key === '?' || (event.shiftKey && (event.code === 'Slash' || event.code === 'Digit7'))) {
    return void call('openSettings');
  }
  if (plain && (event.code === 'KeyF' || event.key === '0')) return void call('focusSelection');
  if (digitOf(event, 1)) return void call('presetView', ctrl ? 'back' : 'front');
  if (digitOf(event, 3)) return void call('presetView', ctrl ? 'left' : 'right');
  if (digitOf(event, 7) && !event.shiftKey) return void call('presetView', ctrl ? 'bottom' : 'top');
  if (!plain) return;
  if (digitOf(event, 5)) return void call('toggleProjection');
  if (event.code === 'KeyW') return void call('cycleShading');
  if (event.code === 'KeyE') return void call('toggleEdges');
  if (event.code === 'KeyX') return void call('toggleXray');
  if (event.code === 'KeyG') return void call('toggleGrid');
  if (event.code === 'KeyB') return void call('toggleBBox');
  if (event.code === 'KeyM') return void call('toggleMeasure');
  if (event.code === 'KeyC') return void call('toggleClip');
  if (event.code === 'Space') {
    event.preventDefault();
    if (actions.hasAnimation?.()) call('toggleAnimation');
    else call('toggleAutoRotate');
    return;
  }
  if (event.key === 'ArrowLeft') return void call('stepFile', -1);
  if (event.key === 'ArrowRight') return void call('stepFile', 1);
}

export function installHotkeys(options) {
  window.addEventListener('keydown', (event) => handleHotkey(event, options));
}
