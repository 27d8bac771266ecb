// The measuring feature in the application: the commands of the toolbar button, the M key,
// Escape and the Замеры pane (kinds, snapping, clearing), the measure list kept in step with
// the viewer and the units, the step prompt for the hint pills, and the measurement list as a
// view-state participant.
import { MEASURE_KINDS } from '../core/measure-math.js';
import { switchInspectorTab } from './layout.js';
import { renderMeasureList } from './measure-panel.js';
import { ESCAPE_ORDER, KEY_ORDER } from './shortcut-order.js';
import { VIEW_STATE_ORDER } from './view-state-registry.js';

/**
 * ctx: { viewer, state, refresh() } — refresh brings the toolbar and hints in line; returns
 * { refresh(), renderList(), hint() }.
 */
export function registerMeasureFeature(registry, viewState, { viewer, state, refresh }) {
  let stepHint = null;

  registry.register({
    id: 'measure.toggle',
    label: 'Инструмент замеров 2.0',
    needsModel: true,
    keys: [
      { code: 'KeyM', order: KEY_ORDER.tools },
      { key: 'Escape', when: () => viewer.isMeasureMode(), args: [false], order: ESCAPE_ORDER.measure },
    ],
    run: (on = !viewer.isMeasureMode()) => {
      viewer.setMeasureMode(Boolean(on));
      if (viewer.isMeasureMode()) switchInspectorTab('measure');
    },
    isActive: () => viewer.isMeasureMode(),
  });
  registry.register({
    id: 'measure.kind',
    label: 'Вид замера',
    needsModel: true,
    isEnabled: (kind) => MEASURE_KINDS.includes(kind),
    run: (kind) => {
      viewer.setMeasureKind(kind);
      if (!viewer.isMeasureMode()) viewer.setMeasureMode(true, kind);
    },
    isActive: (kind) => viewer.getMeasureKind() === kind,
  });
  registry.register({
    id: 'measure.snap',
    label: 'Привязка к вершинам (Snap)',
    run: (on = !viewer.getMeasureSnap()) => viewer.setMeasureSnap(Boolean(on)),
    isActive: () => viewer.getMeasureSnap(),
  });
  registry.register({ id: 'measure.clear', label: 'Очистить все замеры', run: () => viewer.clearMeasurements() });

  viewState.register({
    key: 'measurements',
    order: VIEW_STATE_ORDER.measurements,
    capture: () => viewer.getMeasurements(),
    restore: (list) => viewer.restoreMeasurements(Array.isArray(list) ? list : []),
    reset: () => viewer.clearMeasurements(),
  });

  const renderList = () => renderMeasureList(viewer.getMeasurements(), {
    displayUnit: state.displayUnit, sourceUnit: state.sourceUnit, onDelete: (id) => viewer.deleteMeasurement(id),
  });
  viewer.on('measurements', renderList);
  viewer.on('measure-step', (text) => {
    stepHint = text;
    refresh();
  });
  renderList();

  return {
    renderList,
    hint: () => stepHint,
    refresh: () => {
      const label = document.getElementById('measure-toggle-text');
      if (label) label.textContent = viewer.isMeasureMode() ? 'Выключить линейку (Esc)' : 'Включить режим замера (M)';
    },
  };
}
