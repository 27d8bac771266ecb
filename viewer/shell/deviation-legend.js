// The deviation legend ("deviation-hud"): title, the five-stop bar with its scale labels
// (negative to positive when the distances are signed), the statistics, the share within the
// tolerance band, and a histogram. Built from elements and text only.

export const DEVIATION_HUD_EMPTY_TITLE = '3D-отклонения A/B';
const STOPS = ['#2563eb', '#06b6d4', '#10b981', '#facc15', '#ef4444'];
const HISTOGRAM_HEIGHT = 28;

const make = (doc, tag, className, text) => {
  const e = doc.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
};

/** Scale label: 3 decimals below 0.1 mm of scale, else 2, followed by " мм". */
export function scaleLabel(value, scaleMaxMm) {
  return `${value.toFixed(scaleMaxMm < 0.1 ? 3 : 2)} мм`;
}

export function statsLine(report) {
  const f = (v) => v.toFixed(3);
  return `Min: ${f(report.minMm)} • Mean: ${f(report.meanMm)} • RMS: ${f(report.rmsMm)} • Max: ${f(report.maxMm)} мм`;
}

/** Fills `hud` for `report` and shows it when `visible`. */
export function renderDeviationLegend(hud, report, visible) {
  const doc = hud.ownerDocument;
  hud.replaceChildren();
  hud.classList.toggle('hidden', !(visible && report));
  if (!report) {
    hud.append(make(doc, 'div', 'dev-hud-title', DEVIATION_HUD_EMPTY_TITLE));
    return;
  }
  const title = make(doc, 'div', 'dev-hud-title', `Отклонение от «${report.targetName}»`);
  title.id = 'dev-hud-title';
  const bar = make(doc, 'div', 'dev-hud-bar');
  bar.style.background = `linear-gradient(90deg, ${STOPS.join(', ')})`;
  const scale = make(doc, 'div', 'dev-hud-scale');
  const s = report.scaleMaxMm;
  const left = make(doc, 'span', '', report.isSigned ? scaleLabel(-s, s) : scaleLabel(0, s));
  const mid = make(doc, 'span', '', report.isSigned ? scaleLabel(0, s) : scaleLabel(s / 2, s));
  mid.id = 'dev-scale-mid';
  const right = make(doc, 'span', '', scaleLabel(s, s));
  right.id = 'dev-scale-max';
  scale.append(left, mid, right);
  const histogram = make(doc, 'div', 'dev-hud-histogram');
  const peak = Math.max(1, ...report.histogram);
  for (const count of report.histogram) {
    const column = make(doc, 'span', 'dev-hud-bin');
    column.style.height = `${Math.round((HISTOGRAM_HEIGHT * count) / peak)}px`;
    histogram.append(column);
  }
  const stats = make(doc, 'div', 'dev-hud-stats', statsLine(report));
  stats.id = 'dev-hud-stats';
  hud.append(title, histogram, bar, scale, stats);
  if (report.isSigned) {
    hud.append(make(doc, 'div', 'dev-hud-note',
      `Со знаком: от ${report.minSignedMm.toFixed(3)} до ${report.maxSignedMm.toFixed(3)} мм (минус — внутри B)`));
  }
  if (report.toleranceMm > 0) {
    hud.append(make(doc, 'div', 'dev-hud-note',
      `В допуске ±${report.toleranceMm} мм: ${(100 * report.withinTolerance).toFixed(1)} % точек`));
  }
}
