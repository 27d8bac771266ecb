// The measure list ("measure-list") of the Замеры pane: one item per measurement with its value
// in the display unit, a detail line, and copy and delete buttons. Built from elements and text,
// never markup.
import { formatArea, formatLength } from '../base/formatters.js';
import { showToast } from './toasts.js';

const COPY_TOAST_MS = 1800;
const num = (value) => (Number.isFinite(value) ? value : 0);

/** { value, detail } of a measurement as the list shows it. */
export function measurementListText(m, displayUnit, sourceUnit) {
  const length = (value) => formatLength(num(value), displayUnit, sourceUnit);
  switch (m.kind) {
    case 'distance':
      return { value: length(m.distance), detail: `ΔX: ${length(m.dx)} · ΔY: ${length(m.dy)} · ΔZ: ${length(m.dz)}` };
    case 'angle': {
      const surface = Number.isFinite(m.surfaceAngleDeg) ? m.surfaceAngleDeg : 180 - num(m.angleDeg);
      return { value: `∠ ${num(m.angleDeg).toFixed(2)}°`, detail: `Смежный угол между гранями: ${surface.toFixed(2)}°` };
    }
    case 'circle':
      return { value: `Ø ${length(m.diameter)}`, detail: `Радиус R: ${length(m.radius)}` };
    case 'thickness':
      return { value: `Толщ. ${length(m.thickness)}`, detail: 'Промер толщины стенки насквозь (BVH)' };
    default:
      return featureText(m, length, (value) => formatArea(value, displayUnit, sourceUnit));
  }
}

function featureText(m, length, area) {
  if (m.featureType === 'hole' || m.featureType === 'cylinder') {
    const parts = [`R: ${length(m.radius)}`];
    if (Number.isFinite(m.depth)) parts.push(`глуб.: ${length(m.depth)}`);
    if (m.axisLabel) parts.push(`ось ${m.axisLabel}`);
    return { value: `${m.featureType === 'hole' ? 'Отверстие Ø' : 'Цилиндр Ø'} ${length(m.diameter)}`, detail: parts.join(' · ') };
  }
  const areaText = Number.isFinite(m.area) ? area(m.area) : '—';
  if (m.featureType === 'plane') {
    const parts = [];
    if (m.axisLabel) parts.push(`нормаль ${m.axisLabel}`);
    if (Number.isFinite(m.parallelDist)) parts.push(`стенка: ${length(m.parallelDist)}`);
    return { value: `Плоская грань (${areaText})`, detail: parts.length ? parts.join(' · ') : 'Авто-распознавание CAD-грани' };
  }
  return { value: `Криволинейная грань (${areaText})`, detail: 'Связный гладкий участок поверхности' };
}

/** Writes the text to the clipboard; the toast tells whether it worked. */
export async function copyMeasurement(value, detail) {
  try {
    await navigator.clipboard.writeText(`${value} (${detail})`);
    showToast(`Скопировано: ${value}`, 'ok', COPY_TOAST_MS);
  } catch {
    showToast('Не удалось скопировать значение в буфер обмена.', 'err');
  }
}

function button(doc, className, title, text, onClick) {
  const el = doc.createElement('button');
  el.className = `btn btn-small ${className}`;
  el.title = title;
  el.textContent = text;
  el.addEventListener('click', onClick);
  return el;
}

/** Rebuilds the list from the viewer's measurements in the given units. */
export function renderMeasureList(list, { displayUnit, sourceUnit, onDelete }) {
  const host = document.getElementById('measure-list');
  if (!host) return;
  if (list.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'measure-empty';
    empty.textContent = 'Замеров пока нет.';
    host.replaceChildren(empty);
    return;
  }
  host.replaceChildren(...list.map((m, i) => {
    const { value, detail } = measurementListText(m, displayUnit, sourceUnit);
    const item = document.createElement('div');
    item.className = 'measure-item';
    item.dataset.measureId = String(m.id);
    const head = document.createElement('div');
    head.className = 'measure-item-value';
    head.textContent = `#${i + 1} · ${value}`;
    const line = document.createElement('div');
    line.className = 'measure-item-detail';
    line.textContent = detail;
    const actions = document.createElement('div');
    actions.className = 'measure-item-actions';
    actions.append(
      button(document, 'measure-copy', 'Скопировать значение', '⧉', () => copyMeasurement(value, detail)),
      button(document, 'measure-delete', 'Удалить замер', '✕', () => onDelete(m.id)),
    );
    item.append(head, line, actions);
    return item;
  }));
}
