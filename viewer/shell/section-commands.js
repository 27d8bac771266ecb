// The section feature in the application: the clipping commands ("btn-clip", the C key and the
// pane's controls), clipping as a view-state participant, the pane's sliders and section
// numbers, and the contour exports to DXF and SVG.
import { formatArea, formatLength } from '../base/formatters.js';
import { AXES } from '../core/clipping.js';
import { sectionMetrics } from '../core/section-metrics.js';
import { createClippingState } from '../core/view-state.js';
import { saveOutput } from '../export/save-output.js';
import { sectionDxfText, sectionSvgText } from '../export/section-files.js';
import { activeTab } from './app-state.js';
import { switchInspectorTab } from './layout.js';
import { KEY_ORDER } from './shortcut-order.js';
import { showToast } from './toasts.js';
import { VIEW_STATE_ORDER } from './view-state-registry.js';

export const NO_SECTION_TEXT = 'Сначала включите разрез модели (C), чтобы снять контур сечения.';
const NO_SECTION_TOAST_MS = 3000;
const DEFAULT_CAP_COLOR = '#d97736';

/** The contour of the active plane as DXF or SVG text with its counts; throws without a section. */
export function sectionText(viewer, format, name) {
  const primary = viewer.getLoadedRoot() ? viewer.getActivePrimaryClipPlane() : null;
  if (!primary) return null;
  const contour = viewer.getSectionContour();
  const text = format === 'dxf' ? sectionDxfText(contour) : sectionSvgText(contour, name, primary.axis);
  return { text, axis: primary.axis, polylines: contour.polylines.length, segments: contour.segmentCount };
}

/** ctx: { viewer, state } */
export function registerSectionFeature(registry, viewState, { viewer, state }) {
  const set = (patch) => viewer.setClippingState(patch);
  const clip = () => viewer.getClippingState();

  registry.register({
    id: 'clip.toggle',
    label: 'Сечение / разрез модели',
    keys: [{ code: 'KeyC', order: KEY_ORDER.tools }],
    run: () => {
      const on = !clip().enabled;
      set({ enabled: on });
      if (on) switchInspectorTab('clip');
    },
    isActive: () => clip().enabled,
  });
  registry.register({ id: 'clip.enabled', label: 'Включить разрез модели', run: (on) => set({ enabled: Boolean(on) }), isActive: () => clip().enabled });
  registry.register({ id: 'clip.caps', label: 'Закрашивать торец среза', run: (on) => set({ capEnabled: Boolean(on) }), isActive: () => clip().capEnabled });
  registry.register({ id: 'clip.helpers', label: 'Показывать рамки плоскостей', run: (on) => set({ showHelpers: Boolean(on) }), isActive: () => clip().showHelpers });
  registry.register({
    id: 'clip.cap-color',
    label: 'Цвет торца среза',
    run: (color) => set({ capColor: color || DEFAULT_CAP_COLOR }),
    isActive: (color) => clip().capColor === (color || DEFAULT_CAP_COLOR),
  });
  for (const axis of AXES) {
    const A = axis.toUpperCase();
    registry.register({
      id: `clip.${axis}.enabled`, label: `Ось ${A}`,
      run: (on) => set({ [`${axis}Enabled`]: Boolean(on), enabled: true }),
      isActive: () => clip()[`${axis}Enabled`],
    });
    registry.register({
      id: `clip.${axis}.position`, label: `Положение плоскости ${A}`,
      run: (pos) => set({ [`${axis}Pos`]: Number(pos), [`${axis}Enabled`]: true, enabled: true }),
    });
    registry.register({
      id: `clip.${axis}.flip`, label: `Инверсия ${A}`,
      run: () => set({ [`${axis}Flip`]: !clip()[`${axis}Flip`] }),
      isActive: () => clip()[`${axis}Flip`],
    });
  }
  registry.register({
    id: 'clip.reset',
    label: 'Сбросить разрез',
    run: () => set({
      enabled: false, xEnabled: true, yEnabled: false, zEnabled: false,
      xPos: 0.5, yPos: 0.5, zPos: 0.5, xFlip: false, yFlip: false, zFlip: false,
    }),
  });

  const exportAs = async (format) => {
    const stem = activeTab(state)?.stem || 'model';
    const label = format === 'dxf' ? 'DXF' : 'SVG';
    let result;
    try {
      result = sectionText(viewer, format, stem);
    } catch (error) {
      showToast(`Ошибка экспорта ${label}: ${error.message}`, 'err');
      return;
    }
    if (!result) {
      showToast(NO_SECTION_TEXT, 'err', NO_SECTION_TOAST_MS);
      return;
    }
    try {
      const saved = await saveOutput(`${stem}_section_${result.axis}.${format}`,
        format === 'dxf' ? 'AutoCAD DXF (1:1 мм)' : 'SVG Вектор (1:1 мм)', format,
        new TextEncoder().encode(result.text), { notify: showToast });
      if (saved === null) return;
      showToast(format === 'dxf'
        ? `Контур среза экспортирован (.DXF): ${result.polylines} контур(ов)`
        : `Вектор среза экспортирован (.SVG): ${result.polylines} контур(ов)`, 'ok');
    } catch (error) {
      showToast(`Ошибка экспорта ${label}: ${error.message}`, 'err');
    }
  };
  registry.register({ id: 'section.export-dxf', label: 'Срез → .DXF (1:1)', run: () => exportAs('dxf') });
  registry.register({ id: 'section.export-svg', label: 'Срез → .SVG (1:1)', run: () => exportAs('svg') });

  viewState.register({
    key: 'clipping',
    order: VIEW_STATE_ORDER.clipping,
    capture: () => viewer.getClippingState(),
    restore: (record) => viewer.setClippingState(record),
    reset: () => viewer.setClippingState(createClippingState()),
  });
}

/**
 * Sets the sliders from the clipping record and shows the active section's area and
 * perimeter in the display unit; the contour is recomputed only when the section or the
 * model changed, at most once per frame.
 */
export function createSectionPanel({ viewer, state }) {
  let shownKey = null;
  let shownRoot = null;
  let scheduled = false;
  const byId = (id) => document.getElementById(id);

  function showNumbers() {
    scheduled = false;
    const area = byId('val-section-area');
    const perimeter = byId('val-section-perimeter');
    const note = byId('val-section-open');
    let metrics = null;
    try {
      if (viewer.getLoadedRoot() && viewer.getActivePrimaryClipPlane()) metrics = sectionMetrics(viewer.getSectionContour());
    } catch {
      metrics = null;
    }
    area.textContent = metrics ? formatArea(metrics.area, state.displayUnit, 'mm') : '—';
    perimeter.textContent = metrics ? formatLength(metrics.perimeter, state.displayUnit, 'mm') : '—';
    note.classList.toggle('hidden', !metrics?.openCount);
    note.textContent = metrics?.openCount ? `Незамкнутых контуров: ${metrics.openCount} (в площадь не входят)` : '';
  }

  return function refreshSectionPanel() {
    const clipping = viewer.getClippingState();
    for (const axis of AXES) byId(`inp-clip-${axis}`).value = String(clipping[`${axis}Pos`]);
    const key = JSON.stringify([clipping, state.displayUnit, state.sourceUnit, viewer.currentStats?.min, viewer.currentStats?.max, state.activeTabId]);
    if (key === shownKey && viewer.getLoadedRoot() === shownRoot) return;
    shownKey = key;
    shownRoot = viewer.getLoadedRoot();
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(showNumbers);
  };
}
