// The two unit switchers: the unit the file's numbers are in and the unit lengths are shown in,
// kept per tab and given to the viewer together.
import { findUnit } from '../base/units.js';
import { activeTab } from './app-state.js';

/** ctx: { viewer, state, onUnitsChange() } — onUnitsChange redraws what shows lengths. */
export function registerUnitCommands(registry, { viewer, state, onUnitsChange }) {
  const switcher = (id, key, label) => registry.register({
    id,
    label,
    run: (code) => {
      if (!findUnit(code) || state[key] === code) return;
      state[key] = code;
      const tab = activeTab(state);
      if (tab) tab[key] = code;
      viewer.setUnits(state.displayUnit, state.sourceUnit);
      onUnitsChange();
    },
    isActive: (code) => state[key] === code,
  });
  switcher('units.source', 'sourceUnit', 'Единица файла');
  switcher('units.display', 'displayUnit', 'Единица показа');
}
