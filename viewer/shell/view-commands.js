// Commands of the 3D view: projection, up axis, framing and preset views, the display toggles,
// auto-rotation and fly mode, with their toolbar buttons' states and their shortcuts. A toggle
// run from a check box is given the box's state; from a button or a key it flips.
import { activeTab } from './app-state.js';
import { ESCAPE_ORDER, KEY_ORDER } from './shortcut-order.js';

const FLIGHT_KEYS = ['KeyW', 'KeyA', 'KeyS', 'KeyD', 'KeyQ', 'KeyE', 'ArrowUp', 'ArrowDown'];

// Preset views: the quick-view buttons and the digit keys (with Ctrl the opposite side).
const PRESET_VIEWS = [
  { name: 'front', label: 'Спереди', keys: [{ code: ['Digit1', 'Numpad1'], order: KEY_ORDER.viewFront }] },
  { name: 'back', label: 'Сзади', keys: [{ code: ['Digit1', 'Numpad1'], ctrl: true, order: KEY_ORDER.viewFront }] },
  { name: 'right', label: 'Справа', keys: [{ code: ['Digit3', 'Numpad3'], order: KEY_ORDER.viewRight }] },
  { name: 'left', label: 'Слева', keys: [{ code: ['Digit3', 'Numpad3'], ctrl: true, order: KEY_ORDER.viewRight }] },
  { name: 'top', label: 'Сверху', keys: [{ code: ['Digit7', 'Numpad7'], shift: false, order: KEY_ORDER.viewTop }] },
  { name: 'bottom', label: 'Снизу', keys: [{ code: ['Digit7', 'Numpad7'], ctrl: true, shift: false, order: KEY_ORDER.viewTop }] },
  { name: 'iso', label: 'Изо', keys: [] },
];

/** ctx: { viewer, state } */
export function registerViewCommands(registry, { viewer, state }) {
  const add = (command) => registry.register(command);

  add({
    id: 'view.projection',
    label: 'Перспектива / Ортография',
    keys: [{ code: ['Digit5', 'Numpad5'], order: KEY_ORDER.projection }],
    run: () => viewer.setProjection(!viewer.isOrthographic()),
    isActive: () => viewer.isOrthographic(),
  });
  add({
    id: 'view.up-axis',
    label: 'Вертикальная ось модели (Y-Up / Z-Up)',
    run: () => {
      const axis = viewer.getUpAxis() === 'z' ? 'y' : 'z';
      viewer.setUpAxis(axis);
      const tab = activeTab(state);
      if (tab) tab.upAxis = axis;
    },
    isActive: () => viewer.getUpAxis() === 'z',
  });
  add({
    id: 'view.fit',
    label: 'Вписать / Фокус',
    keys: [{ code: 'KeyF', order: KEY_ORDER.focus }, { key: '0', order: KEY_ORDER.focus }],
    // The selection when there is one, else the whole model.
    run: () => (viewer.getSelectedUuid() ? viewer.focusSelected() : viewer.fitToView(true)),
  });
  for (const view of PRESET_VIEWS) {
    add({ id: `view.${view.name}`, label: view.label, keys: view.keys, run: () => viewer.setPresetView(view.name) });
  }
  add({
    id: 'view.grid',
    label: 'Бесконечная сетка пола',
    keys: [{ code: 'KeyG', order: KEY_ORDER.displayToggles }],
    run: (on = !viewer.showGrid) => viewer.setShowGrid(Boolean(on)),
    isActive: () => Boolean(viewer.showGrid),
  });
  add({
    id: 'view.axes',
    label: 'Оси координат',
    run: (on = !viewer.showAxes) => viewer.setShowAxes(Boolean(on)),
    isActive: () => Boolean(viewer.showAxes),
  });
  add({
    id: 'view.bbox',
    label: 'Габаритный контейнер',
    keys: [{ code: 'KeyB', order: KEY_ORDER.displayToggles }],
    run: (on = !viewer.showBBox) => viewer.setShowBBox(Boolean(on)),
    isActive: () => Boolean(viewer.showBBox),
  });
  add({
    id: 'view.auto-rotate',
    label: 'Автовращение',
    keys: [{ code: 'Space', order: KEY_ORDER.autoRotate }],
    run: (on = !viewer.autoRotate) => viewer.setAutoRotate(Boolean(on)),
    isActive: () => Boolean(viewer.autoRotate),
  });
  add({
    id: 'view.fly',
    label: 'Полёт камеры (WASD)',
    keys: [
      { code: 'KeyV', order: KEY_ORDER.fly },
      { key: 'Escape', when: () => viewer.isFlyMode(), args: [false], order: ESCAPE_ORDER.fly },
    ],
    run: (on = !viewer.isFlyMode()) => viewer.setFlyMode(Boolean(on)),
    isActive: () => viewer.isFlyMode(),
  });
  // In fly mode these keys steer the camera; no shortcut runs for them.
  registry.reserveKeys({ code: FLIGHT_KEYS, ctrl: 'any', when: () => viewer.isFlyMode(), order: KEY_ORDER.flightKeys });
}
