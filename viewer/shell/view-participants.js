// The parts of the user's view the Viewer holds today — camera, up axis, units, user transform
// and shading mode — registered as view-state participants. The Viewer owns each value; the
// participants only read and set it through its public methods.
import { findUnit } from '../base/units.js';
import { activeTab } from './app-state.js';
import { VIEW_STATE_ORDER } from './view-state-registry.js';

const KEPT = ['reload', 'project'];

/** ctx: { viewer, state, onUnitsChange() } */
export function registerViewParticipants(viewState, { viewer, state, onUnitsChange = () => {} }) {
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
      return viewer.setShadingMode(mode);
    },
  });
}
