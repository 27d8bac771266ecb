// Routes every key press in the window to the command registry, telling it whether the focus
// is in a typing field and whether a dialog or the busy overlay is up.

// Inputs that take no typed text (a check box just clicked keeps the focus) leave keys to the shortcuts.
const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'color', 'file']);

const isTextTarget = (el) => !!el && (el.isContentEditable || ['TEXTAREA', 'SELECT'].includes(el.tagName)
  || (el.tagName === 'INPUT' && !NON_TEXT_INPUTS.has(el.type)));

const anyModalOpen = () => document.querySelector('.modal-backdrop.open') !== null;

/** registry: the command registry; isBusy(): whether the busy overlay is visible. */
export function installHotkeys({ registry, isBusy }) {
  window.addEventListener('keydown', (event) => {
    registry.dispatchKey(event, {
      inTextField: isTextTarget(event.target),
      blocked: anyModalOpen() || isBusy(),
      leaveField: () => event.target.blur(),
    });
  });
}
