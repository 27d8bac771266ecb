// Controls bound to commands by their data-command attribute (and data-command-arg for the
// value they pass): using a control runs its command, and a refresh sets every control's
// enabled and active state from it. A control whose command is not registered stays disabled
// with the tooltip it has.

const argsOf = (el) => (el.dataset.commandArg === undefined ? [] : [el.dataset.commandArg]);
const isValueControl = (el) => el.tagName === 'SELECT' || el.tagName === 'INPUT';
const isSlider = (el) => el.tagName === 'INPUT' && el.type === 'range';
const boundControl = (event) => event.target?.closest?.('[data-command]') ?? null;

export function refreshControl(el, registry) {
  const id = el.dataset.command;
  if (!registry.has(id)) {
    el.disabled = true;
    return;
  }
  const args = argsOf(el);
  el.disabled = !registry.isEnabled(id, ...args);
  const active = registry.isActive(id, ...args);
  if (active === null) return;
  if (el.type === 'checkbox') el.checked = active;
  else el.classList.toggle('active', active);
}

export function refreshControls(root, registry) {
  for (const el of root.querySelectorAll('[data-command]')) refreshControl(el, registry);
}

/** Ids of the controls bound to a command. */
export const controlIdsOf = (root, id) =>
  [...root.querySelectorAll('[data-command]')].filter((el) => el.dataset.command === id && el.id).map((el) => el.id);

/**
 * Buttons run their command on click; selects and check boxes on change, with their value;
 * sliders on every move, with their value.
 */
export function installCommandControls(root, registry) {
  root.addEventListener('click', (event) => {
    const el = boundControl(event);
    if (!el || el.disabled || isValueControl(el)) return;
    registry.runFromControl(el.dataset.command, ...argsOf(el));
  });
  root.addEventListener('input', (event) => {
    const el = boundControl(event);
    if (!el || el.disabled || !isSlider(el)) return;
    registry.runFromControl(el.dataset.command, el.value);
  });
  root.addEventListener('change', (event) => {
    const el = boundControl(event);
    if (!el || el.disabled || !isValueControl(el) || isSlider(el)) return;
    registry.runFromControl(el.dataset.command, el.type === 'checkbox' ? el.checked : el.value);
  });
}
