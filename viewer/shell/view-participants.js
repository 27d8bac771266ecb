// The parts of the user's view the Viewer holds today — camera, up axis, units, user transform,
// shading mode, and the studio and floor display settings projects keep — registered as
// view-state participants. The Viewer owns each value; the
// participants only read and set it through its public methods.
import { findUnit } from '../base/units.js';
import { activeTab } from './app-state.js';
import { VIEW_STATE_ORDER } from './view-state-registry.js';

const KEPT = ['reload', 'project'];

/** ctx: { viewer, state, onUnitsChange(), switchShading(mode) (the shell's shading switch) } */
export function registerViewParticipants(viewState, {
  viewer, state, onUnitsChange = () => {}, switchShading = (mode) => viewer.setShadingMode(mode),
}) {
  viewState.register({
    key: 'camera',
    scopes: KEPT,
    order: VIEW_STATE_ORDER.camera,
    capture: () => viewer.getCameraState(),
    restore: (camera) => viewer.restoreCameraState(camera),
  });

  // The tab record keeps its own up axis and units; these restores only change what differs.
  viewState.register({
    key: 'upAxis',
    scopes: KEPT,
    order: VIEW_STATE_ORDER.upAxis,
    capture: () => viewer.getUpAxis(),
    restore: (axis) => {
      if (axis !== 'y' && axis !== 'z') return;
      if (viewer.getUpAxis() !== axis) viewer.setUpAxis(axis);
      const tab = activeTab(state);
      if (tab) tab.upAxis = axis;
    },
  });
  for (const key of ['sourceUnit', 'displayUnit']) {
    viewState.register({
      key,
      scopes: KEPT,
      order: VIEW_STATE_ORDER.units,
      capture: () => state[key],
      restore: (unit) => {
        if (!findUnit(unit) || state[key] === unit) return;
        state[key] = unit;
        const tab = activeTab(state);
        if (tab) tab[key] = unit;
        viewer.setUnits(state.displayUnit, state.sourceUnit);
        onUnitsChange();
      },
    });
  }

  viewState.register({
    key: 'transform',
    scopes: KEPT,
    order: VIEW_STATE_ORDER.transform,
    capture: () => viewer.getUserTransformState(),
    // A stored record is untrusted: the Viewer turns unusable fields into their start values.
    restore: (t) => viewer.applyUserTransformState(t?.userScale, t?.userRotQuat, t?.pivotPreset),
  });

  // The Viewer is the one owner of the shading mode. A deviation map belongs to the compared
  // model and is never brought back.
  viewState.register({
    key: 'shadingMode',
    scopes: KEPT,
    order: VIEW_STATE_ORDER.shading,
    capture: () => viewer.getShadingMode(),
    restore: (mode) => {
      if (!mode || mode === 'deviation' || mode === viewer.getShadingMode()) return undefined;
      return switchShading(mode);
    },
  });

  // Display settings stay as they are when a model is opened; only projects carry them.
  const display = [
    { key: 'envPreset', capture: () => viewer.envPreset, restore: (id) => viewer.setEnvPreset(id) },
    { key: 'showGrid', capture: () => viewer.showGrid, restore: (on) => viewer.setShowGrid(on) },
    { key: 'showAxes', capture: () => viewer.showAxes, restore: (on) => viewer.setShowAxes(on) },
    { key: 'showBBox', capture: () => viewer.showBBox, restore: (on) => viewer.setShowBBox(on) },
    { key: 'contactShadow', capture: () => viewer.getContactShadowEnabled(), restore: (on) => viewer.setContactShadowEnabled(on) },
  ];
  for (const participant of display) {
    viewState.register({ ...participant, scopes: ['project'], order: VIEW_STATE_ORDER.display });
  }
}
