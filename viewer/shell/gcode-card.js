// The G-code card: the layer slider with its "N / total" and height labels and the two switches,
// all driving the toolpath's layer controller. Shown only while the model has one.

const byId = (id) => document.getElementById(id);

/** The layer height label: two decimals, 0 when the height is missing. */
export const layerHeightText = (z) => `Z: ${(Number.isFinite(z) ? z : 0).toFixed(2)} мм`;

/** ctx: { viewer } */
export function registerGCodeCommands(registry, { viewer }) {
  const controller = () => viewer.getGCodeController();
  const apply = (change) => {
    const c = controller();
    if (!c) return;
    const view = { layer: c.currentLayer, single: c.singleLayerOnly, travel: c.showTravel, ...change };
    c.setLayerView(view.layer, view.single, view.travel);
  };
  const enabled = () => controller() !== null;
  registry.register({ id: 'gcode.layer', label: 'Слой G-кода', isEnabled: enabled, run: (value) => apply({ layer: Number(value) }) });
  registry.register({
    id: 'gcode.single-layer',
    label: 'Только выбранный слой',
    isEnabled: enabled,
    run: (on) => apply({ single: Boolean(on) }),
    isActive: () => Boolean(controller()?.singleLayerOnly),
  });
  registry.register({
    id: 'gcode.travel',
    label: 'Показать холостые ходы (G0)',
    isEnabled: enabled,
    run: (on) => apply({ travel: Boolean(on) }),
    isActive: () => Boolean(controller()?.showTravel),
  });
}

/** Shows or hides the card and brings the slider and its labels in line with the controller. */
export function refreshGCodeCard(viewer) {
  const c = viewer.getGCodeController();
  byId('gcode-card').classList.toggle('hidden', !c);
  if (!c) return;
  const slider = byId('inp-gcode-layer');
  slider.max = String(c.totalLayers - 1);
  if (document.activeElement !== slider) slider.value = String(c.currentLayer);
  byId('gcode-layer-label').textContent = `${c.currentLayer + 1} / ${c.totalLayers}`;
  byId('gcode-z-label').textContent = layerHeightText(c.layerZ[c.currentLayer]);
}
