// The statistics cards in the document, redrawn from the shown record and the material and infill
// selects; the status bar's geometry text is returned for the shell to show.
import { manifoldBadge, readDensity, readInfill, statsCardTexts, statusGeoText } from './stats-texts.js';

const BADGE_KINDS = ['neutral', 'ok', 'warn'];

/** view: { displayUnit, sourceUnit, loaderName }. Returns the status bar's geometry text. */
export function renderStatsPanel(doc, stats, view) {
  const density = readDensity(doc.getElementById('sel-material-density').value);
  const infill = readInfill(doc.getElementById('sel-infill').value);
  for (const [id, text] of Object.entries(statsCardTexts(stats, { ...view, density, infill }))) {
    doc.getElementById(id).textContent = text;
  }
  const badge = manifoldBadge(stats);
  const wrap = doc.getElementById('stat-manifold-wrap');
  wrap.textContent = badge.text;
  for (const kind of BADGE_KINDS) wrap.classList.toggle(`badge-${kind}`, kind === badge.kind);
  return statusGeoText(stats, view);
}

/** Redraws (through `redraw`) whenever the material or infill choice changes. */
export function installStatsPanel(doc, redraw) {
  for (const id of ['sel-material-density', 'sel-infill']) {
    doc.getElementById(id).addEventListener('change', redraw);
  }
}
