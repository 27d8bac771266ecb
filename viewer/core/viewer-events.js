// The notifications the Viewer sends through `viewer.on(name, handler)`, with the payload each
// handler receives. Features emit only these names; the emitter refuses any other.
export const VIEWER_EVENTS = Object.freeze([
  'selection', // uuid of the selected object, or null when the selection is cleared
  'tree', // list of TreeNode: a model is set, node visibility changes, geometry is rebuilt
  'stats', // ModelStats or null: a model is set or re-placed, geometry edited, area/volume arrived
  'measurements', // copy of the Measurement list
  'measure-step', // prompt text of the measuring step, or null
  'grid-step', // floor grid label such as "Сетка: 10 мм", only when the text changes
  'metrics', // { fps, drawCalls, geometries, textures }, at most once per 500 ms
  'place-on-face-mode', // on/off
  'fly-mode', // on/off
  'annotation-mode', // on/off
  'smooth-mode', // on/off
  'notes', // copy of the Annotation list
  'deviation', // deviation report or null
  'rigging', // rigging summary, when a model is set or cleared
  'smooth-history', // { canUndo, canRedo }
  'print-bed', // build-volume fit status or null
  'split-view', // on/off
  'pivot', // pivot preset
  // The user moved the model (scale, turn, mirror, face to floor, resets): { matrix } takes world
  // points of the model before the change to where they are now (16 numbers, column-major), or
  // null after a reset. Measurements are cleared; notes follow the matrix.
  'placement',
  'animation-tick', // { time, duration, playing }, time and duration in seconds
  'scene-bvh', // triangle count of the scene hierarchy, when a build on the worker has finished
]);
