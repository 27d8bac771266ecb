// Routes every key press in the window to the command registry, telling it whether the focus
// is in a typing field and whether a dialog or the busy overlay is up.

const isTextTarget = (el) =>
  !!el && (el.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName));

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
