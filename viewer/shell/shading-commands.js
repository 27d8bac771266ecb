// Commands and controls of shading: the mode selector and grid, the channel selector, the
// matcap swatches, W and X, the overhang toggle, CAD edges, double-sided faces, the ink outline
// and the relief card (cavity and SSAO sliders), with the shading view-state kept on reload.
import { MATCAP_PRESETS } from '../core/matcap.js';
import { KEY_ORDER } from './shortcut-order.js';

const WIRE_CYCLE = { pbr: 'solid-wire', 'solid-wire': 'wireframe', wireframe: 'pbr' };
const UNAVAILABLE_TITLES = {
  thickness: 'Карта толщины стенок станет доступна вместе с анализом толщины.',
  deviation: 'Карта отклонений станет доступна вместе со сравнением моделей A/B.',
  'skin-weights': 'Веса скиннинга станут доступны вместе с анализом риггинга.',
};

/** The next mode of the W cycle; from any mode outside it, "pbr". */
export const nextWireMode = (mode) => WIRE_CYCLE[mode] ?? 'pbr';

/** ctx: { viewer, shadingSwitch } */
export function registerShadingCommands(registry, { viewer, shadingSwitch }) {
  const mode = () => shadingSwitch.uiMode();
  const toggleBetween = (target) => shadingSwitch.switchTo(mode() === target ? 'pbr' : target);
  const flag = (value, current) => (typeof value === 'boolean' ? value : !current);

  registry.register({
    id: 'shading.mode',
    label: 'Режим отображения',
    run: (value) => shadingSwitch.switchTo(String(value)),
    isEnabled: (value) => value === undefined || shadingSwitch.isAvailable(String(value)),
    isActive: (value) => value !== undefined && mode() === value,
  });
  registry.register({
    id: 'shading.cycle-wire',
    label: 'Меш / Сетка / Каркас',
    keys: [{ code: 'KeyW', order: KEY_ORDER.shading }],
    run: () => shadingSwitch.switchTo(nextWireMode(mode())),
  });
  registry.register({
    id: 'shading.xray',
    label: 'Рентген (X-Ray)',
    keys: [{ code: 'KeyX', order: KEY_ORDER.displayToggles }],
    run: () => toggleBetween('xray'),
    isActive: () => mode() === 'xray',
  });
  registry.register({
    id: 'shading.toggle-overhang',
    label: 'Нависания >45°',
    run: () => toggleBetween('overhang'),
    isActive: () => mode() === 'overhang',
  });
  registry.register({
    id: 'shading.matcap',
    label: 'MatCap',
    run: (id) => viewer.setMatcapPreset(String(id), true),
    isActive: (id) => id !== undefined && viewer.getMatcapId() === id,
  });
  registry.register({
    id: 'shading.edges',
    label: 'Контурные рёбра CAD',
    keys: [{ code: 'KeyE', order: KEY_ORDER.displayToggles }],
    run: (on) => viewer.setShowEdges(flag(on, viewer.getShowEdges())),
    isActive: () => viewer.getShowEdges(),
  });
  registry.register({
    id: 'shading.double-sided',
    label: 'Двусторонние грани (DoubleSide)',
    run: (on) => viewer.setDoubleSided(flag(on, viewer.getDoubleSided())),
    isActive: () => viewer.getDoubleSided(),
  });
  registry.register({
    id: 'shading.outline',
    label: 'Чертёжный контур силуэта (Ink)',
    run: (on) => viewer.setToonOutlineEnabled(flag(on, viewer.getToonOutlineEnabled())),
    isActive: () => viewer.getToonOutlineEnabled(),
  });
  registry.register({
    id: 'relief.ssao',
    label: 'Глубокое затенение складок (SSAO)',
    run: (on) => viewer.setSSAO(flag(on, viewer.getSSAO().enabled)),
    isActive: () => viewer.getSSAO().enabled,
  });
}

const percent = (value) => `${Math.round(value * 100)}%`;

/**
 * Fills the swatch grid, marks unavailable heatmap options and wires the two relief sliders
 * (they follow the pointer, so they listen to input rather than run a command on change).
 */
export function installShadingControls(document, { viewer, shadingSwitch }) {
  const grid = document.getElementById('matcap-grid');
  for (const preset of MATCAP_PRESETS) {
    const swatch = document.createElement('button');
    swatch.type = 'button';
    swatch.className = 'matcap-swatch-btn';
    swatch.dataset.matcap = preset.id;
    swatch.dataset.command = 'shading.matcap';
    swatch.dataset.commandArg = preset.id;
    swatch.title = preset.label;
    swatch.style.background = preset.preview;
    const name = document.createElement('span');
    name.textContent = preset.label.split(' ')[0];
    swatch.append(name);
    grid.append(swatch);
  }
  for (const el of document.querySelectorAll('#sel-shading option, #shading-grid [data-command-arg]')) {
    const value = el.tagName === 'OPTION' ? el.value : el.dataset.commandArg;
    if (UNAVAILABLE_TITLES[value] && !shadingSwitch.isAvailable(value)) {
      el.disabled = true;
      el.title = UNAVAILABLE_TITLES[value];
    }
  }
  const slider = (id, label, read, write) => {
    const input = document.getElementById(id);
    const text = document.getElementById(label);
    input.value = String(read());
    text.textContent = percent(read());
    input.addEventListener('input', () => {
      write(Number(input.value));
      text.textContent = percent(read());
    });
  };
  slider('inp-cavity', 'val-cavity', () => viewer.getCavityStrength(), (v) => viewer.setCavityStrength(v));
  slider('inp-ssao', 'val-ssao', () => viewer.getSSAO().intensity, (v) => viewer.setSSAO(viewer.getSSAO().enabled, v));
}

/** Selector values after any change: the mode, and the channel select showing "chan-" modes. */
export function syncShadingControls(document, shadingSwitch) {
  const mode = shadingSwitch.uiMode();
  const select = document.getElementById('sel-shading');
  select.value = mode;
  document.getElementById('sel-channel').value = mode.startsWith('chan-') ? mode : 'pbr';
}
