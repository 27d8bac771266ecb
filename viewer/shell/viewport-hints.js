// The hint pills in the viewport's top-left corner: the reader of the model and the first
// three load warnings (as text, never markup).

const MAX_WARNING_PILLS = 3;

function pill(text, extraClass) {
  const el = document.createElement('span');
  el.className = extraClass ? `hud-pill ${extraClass}` : 'hud-pill';
  el.textContent = text;
  return el;
}

/** hints: { loaderName, modelLoaded, modeHints: [text…], warnings: [text…] } */
export function renderViewportHints({ modelLoaded, loaderName, modeHints = [], warnings = [] }) {
  const hud = document.getElementById('viewport-hud-tl');
  const pills = [];
  if (modelLoaded && loaderName && loaderName !== '—') pills.push(pill(loaderName));
  for (const hint of modeHints) pills.push(pill(hint, 'measure-hint'));
  for (const warning of warnings.slice(0, MAX_WARNING_PILLS)) pills.push(pill(`⚠ ${warning}`, 'warning-pill'));
  hud.replaceChildren(...pills);
}
