// The precedence of keyboard shortcuts, in one table: a key press runs the first binding, in
// this order, that matches it and applies. Each feature's bindings take their place from here.

/** Shortcuts other than Escape; F11 (full screen) is matched before the typing-field check. */
export const KEY_ORDER = Object.freeze({
  fullscreen: 10,
  open: 50,
  saveProject: 60,
  undo: 70,
  redo: 80,
  brushRadius: 90,
  annotate: 100,
  fly: 110,
  flightKeys: 120,
  smoothBrush: 130,
  placeFace: 140,
  settings: 150,
  focus: 160,
  viewFront: 170,
  viewRight: 180,
  viewTop: 190,
  projection: 200,
  shading: 210,
  displayToggles: 220,
  tools: 230,
  animation: 240,
  autoRotate: 245,
  files: 250,
});

/** Escape runs the first step that applies, even over an open dialog or the busy overlay. */
export const ESCAPE_ORDER = Object.freeze({
  menus: 10,
  gameReadyDialog: 20,
  batchDialog: 30,
  textureDialog: 40,
  uvDialog: 50,
  settingsDialog: 60,
  smoothBrush: 70,
  splitView: 80,
  fly: 90,
  annotate: 100,
  placeFace: 110,
  measure: 120,
  selection: 130,
});
