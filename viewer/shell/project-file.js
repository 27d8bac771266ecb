// Inspection project files (.v3dproj): the JSON layout with its key order, reading it back, and
// the checks that turn an untrusted project into view-state values, model candidates and warnings.
import { UserFacingError } from '../base/user-facing-error.js';
import { findUnit } from '../base/units.js';

export const PROJECT_FORMAT = 'kestrune-project';
const ACCEPTED_FORMATS = new Set([PROJECT_FORMAT, '3d-viewer-project']);
export const PROJECT_VERSION = '5.0';
export const NOT_A_PROJECT_TEXT = 'Файл не является корректным проектом Kestrune (.v3dproj).';
export const DEMO_MARK = 'Демо';

export const PROJECT_KEYS = Object.freeze([
  'format', 'version', 'savedAt', 'modelPath', 'relativeModelName', 'upAxis', 'sourceUnit', 'displayUnit',
  'cadQuality', 'transform', 'camera', 'view', 'clipping', 'measurements', 'annotations',
]);

/** The display settings of the `view` object, in file order, with their values when a feature is absent. */
export const VIEW_DEFAULTS = Object.freeze({
  shadingMode: 'pbr',
  envPreset: 'dark-studio',
  cavity: 0,
  ssaoEnabled: false,
  ssaoIntensity: 0.72,
  showEdges: false,
  showGrid: true,
  showAxes: true,
  showBBox: false,
  toonOutline: false,
  contactShadow: false,
  watermarkBadge: false,
  printBed: 'none',
});
export const VIEW_KEYS = Object.freeze(Object.keys(VIEW_DEFAULTS));

const CAD_QUALITIES = new Set(['draft', 'standard', 'fine']);
const PIVOT_PRESETS = new Set(['original', 'bottom', 'center', 'corner']);
const ENV_PRESETS = new Set(['dark-studio', 'cad-light', 'blueprint', 'warm-clay', 'midnight']);
const PRINT_BEDS = new Set(['none', 'bambu-256', 'bambu-180', 'ender-220', 'voron-350', 'sla-218']);
const CLIP_FLAGS = ['enabled', 'xEnabled', 'xFlip', 'yEnabled', 'yFlip', 'zEnabled', 'zFlip', 'showHelpers', 'capEnabled'];
const CLIP_POSITIONS = ['xPos', 'yPos', 'zPos'];
const MEASUREMENT_KINDS = new Set(['distance', 'angle', 'thickness', 'circle', 'feature']);
const MEASUREMENT_POINTS = ['labelPoint', 'p1', 'p2'];
const MEASUREMENT_NUMBERS = [
  'distance', 'dx', 'dy', 'dz', 'angleDeg', 'surfaceAngleDeg', 'thickness', 'diameter', 'radius', 'area', 'depth', 'parallelDist',
];
const MEASUREMENT_TEXTS = ['featureType', 'axisLabel'];
const ANNOTATION_POINTS = ['point', 'normal', 'cameraPos', 'cameraTarget'];
const MAX_ANNOTATION_TEXT = 2000;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isPoint = (v) => Array.isArray(v) && v.length === 3 && v.every(Number.isFinite);
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

/**
 * The project object with its keys in file order. `state` holds the values (see PROJECT_KEYS);
 * `view` values that are not given take their VIEW_DEFAULTS.
 */
export function buildProject(state) {
  const view = {};
  for (const key of VIEW_KEYS) view[key] = state.view?.[key] ?? VIEW_DEFAULTS[key];
  const values = {
    format: PROJECT_FORMAT,
    version: PROJECT_VERSION,
    savedAt: state.savedAt ?? new Date().toISOString(),
    modelPath: state.modelPath ?? null,
    relativeModelName: state.relativeModelName ?? null,
    ...state,
    view,
    measurements: state.measurements ?? [],
    annotations: state.annotations ?? [],
  };
  return Object.fromEntries(PROJECT_KEYS.map((key) => [key, values[key] ?? null]));
}

/** UTF-8 JSON text with two-space indentation, without byte-order mark. */
export const encodeProject = (project) => new TextEncoder().encode(JSON.stringify(project, null, 2));

/** Reads project text; fails with the parser's message or the not-a-project text. */
export function parseProject(text) {
  let value;
  try {
    value = JSON.parse(String(text).replace(/^\uFEFF/, ''));
  } catch (error) {
    throw new UserFacingError(error.message);
  }
  if (!isObject(value) || !ACCEPTED_FORMATS.has(value.format)) throw new UserFacingError(NOT_A_PROJECT_TEXT);
  return value;
}

// Paths. On Linux "\" is an ordinary file-name character: a path is split on it only when it is
// a Windows path (a drive letter or the UNC form).

export const isWindowsPath = (path) => typeof path === 'string' && (/^[A-Za-z]:[\\/]/.test(path) || /^\\\\[^\\]/.test(path));
const isPosixAbsolute = (path) => typeof path === 'string' && path.startsWith('/');

/** Folder part of a project path (text before its last separator), or null. */
export function folderOf(path) {
  const windows = isWindowsPath(path);
  const cut = windows ? Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) : path.lastIndexOf('/');
  return cut > 0 ? path.slice(0, cut) : (cut === 0 ? '' : null);
}

/** The last component of a stored name; null when nothing usable is left ("", ".", ".."). */
export function lastComponent(name, windows) {
  if (typeof name !== 'string') return null;
  const pieces = name.split(windows ? /[\\/]/ : '/');
  const last = pieces[pieces.length - 1].trim();
  return last && last !== '.' && last !== '..' && !last.includes('\0') ? last : null;
}

/**
 * Model paths a project may open, in order: its stored absolute path, then the file of its
 * stored name beside the project. Only model files count (never another project) and nothing
 * outside those two places: a stored name is cut to its last component.
 * isModelExtension(ext) says whether a file of that extension is a model.
 */
export function modelCandidates(projectPath, project, isModelExtension) {
  const isModel = (path) => {
    const name = lastComponent(path, isWindowsPath(path));
    const dot = name ? name.lastIndexOf('.') : -1;
    const ext = dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
    return ext !== 'v3dproj' && isModelExtension(ext);
  };
  const candidates = [];
  const stored = project.modelPath;
  if (typeof stored === 'string' && (isWindowsPath(stored) || isPosixAbsolute(stored)) && !stored.includes('\0') && isModel(stored)) {
    candidates.push(stored);
  }
  const windows = isWindowsPath(projectPath);
  const folder = typeof projectPath === 'string' ? folderOf(projectPath) : null;
  const name = lastComponent(project.relativeModelName, windows);
  if (folder !== null && name) {
    const beside = `${folder}${windows && projectPath.includes('\\') ? '\\' : '/'}${name}`;
    if (isModel(beside) && !candidates.includes(beside)) candidates.push(beside);
  }
  return candidates;
}

/** Name shown when the model is not found. */
export function missingModelName(project) {
  if (typeof project.modelPath === 'string' && project.modelPath) return project.modelPath;
  if (typeof project.relativeModelName === 'string' && project.relativeModelName) return project.relativeModelName;
  return '—';
}

/** A project of the demonstration: no stored path, a name marked as the demonstration. */
export const isDemoProject = (project) => !project.modelPath && typeof project.relativeModelName === 'string'
  && project.relativeModelName.includes(DEMO_MARK);

export const projectCadQuality = (project) => (CAD_QUALITIES.has(project.cadQuality) ? project.cadQuality : null);

// Checks of the stored state. Each reader returns the usable value or undefined, and names
// what it dropped in `bad`.

function readTransform(t, bad) {
  if (!isObject(t)) return bad('transform');
  const out = {};
  if (t.userScale !== undefined) {
    if (Number.isFinite(t.userScale) && t.userScale > 0) out.userScale = t.userScale;
    else bad('transform.userScale');
  }
  if (t.userRotQuat !== undefined) {
    const q = t.userRotQuat;
    const length = Array.isArray(q) && q.length === 4 && q.every(Number.isFinite) ? Math.hypot(...q) : 0;
    if (length > 1e-9 && Number.isFinite(length)) out.userRotQuat = q.map((v) => v / length);
    else bad('transform.userRotQuat');
  }
  if (t.pivotPreset !== undefined) {
    if (PIVOT_PRESETS.has(t.pivotPreset)) out.pivotPreset = t.pivotPreset;
    else bad('transform.pivotPreset');
  }
  return { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'original', ...out };
}

function readCamera(c, bad) {
  if (!isObject(c) || !isPoint(c.position) || !isPoint(c.target)) return bad('camera');
  const zoomOk = Number.isFinite(c.orthoZoom) && c.orthoZoom > 0;
  if (c.orthoZoom !== undefined && !zoomOk) bad('camera.orthoZoom');
  return { position: [...c.position], target: [...c.target], isOrtho: c.isOrtho === true, orthoZoom: zoomOk ? c.orthoZoom : 1 };
}

function readClipping(c, bad) {
  if (!isObject(c)) return bad('clipping');
  const out = {};
  for (const key of CLIP_FLAGS) {
    if (c[key] === undefined) continue;
    if (typeof c[key] === 'boolean') out[key] = c[key];
    else bad(`clipping.${key}`);
  }
  for (const key of CLIP_POSITIONS) {
    if (c[key] === undefined) continue;
    if (Number.isFinite(c[key])) out[key] = clamp(c[key], 0, 1);
    else bad(`clipping.${key}`);
  }
  if (c.capColor !== undefined) {
    if (typeof c.capColor === 'string' && /^#[0-9a-f]{6}$/i.test(c.capColor)) out.capColor = c.capColor;
    else bad('clipping.capColor');
  }
  return out;
}

function readMeasurement(m) {
  if (!isObject(m) || !MEASUREMENT_KINDS.has(m.kind) || !isPoint(m.labelPoint)) return null;
  const out = { kind: m.kind };
  if (m.id !== undefined) out.id = m.id;
  for (const key of MEASUREMENT_POINTS) {
    if (m[key] === undefined) continue;
    if (!isPoint(m[key])) return null;
    out[key] = [...m[key]];
  }
  for (const key of MEASUREMENT_NUMBERS) {
    if (m[key] === undefined || m[key] === null) continue;
    if (!Number.isFinite(m[key])) return null;
    out[key] = m[key];
  }
  for (const key of MEASUREMENT_TEXTS) {
    if (m[key] === undefined || m[key] === null) continue;
    if (typeof m[key] !== 'string') return null;
    out[key] = m[key];
  }
  return out;
}

function readAnnotation(a) {
  if (!isObject(a) || typeof a.text !== 'string' || !isPoint(a.point)) return null;
  const out = { text: a.text.slice(0, MAX_ANNOTATION_TEXT) };
  if (a.id !== undefined) out.id = a.id;
  for (const key of ANNOTATION_POINTS) {
    if (a[key] === undefined) continue;
    if (!isPoint(a[key])) return null;
    out[key] = [...a[key]];
  }
  return out;
}

function readList(list, name, readItem, bad) {
  if (!Array.isArray(list)) return bad(name);
  const items = list.map(readItem);
  if (items.some((item) => item === null)) bad(name);
  return items.filter((item) => item !== null);
}

const VIEW_READERS = {
  shadingMode: (v) => typeof v === 'string' && v !== '' && v !== 'deviation',
  envPreset: (v) => ENV_PRESETS.has(v),
  cavity: (v) => Number.isFinite(v),
  ssaoEnabled: (v) => typeof v === 'boolean',
  ssaoIntensity: (v) => Number.isFinite(v),
  showEdges: (v) => typeof v === 'boolean',
  showGrid: (v) => typeof v === 'boolean',
  showAxes: (v) => typeof v === 'boolean',
  showBBox: (v) => typeof v === 'boolean',
  toonOutline: (v) => typeof v === 'boolean',
  contactShadow: (v) => typeof v === 'boolean',
  watermarkBadge: (v) => typeof v === 'boolean',
  printBed: (v) => PRINT_BEDS.has(v),
};
const VIEW_RANGES = { cavity: [0, 1.5], ssaoIntensity: [0, 1.5] };

function readView(view, record, bad) {
  if (!isObject(view)) {
    bad('view');
    return;
  }
  for (const key of VIEW_KEYS) {
    const value = view[key];
    if (value === undefined) continue;
    // A saved deviation map belongs to a comparison and is never brought back; that is no fault.
    if (key === 'shadingMode' && value === 'deviation') continue;
    if (!VIEW_READERS[key](value)) {
      bad(`view.${key}`);
      continue;
    }
    record[key] = VIEW_RANGES[key] ? clamp(value, ...VIEW_RANGES[key]) : value;
  }
  if (record.ssaoEnabled === true && record.ssaoIntensity === undefined) record.ssaoIntensity = VIEW_DEFAULTS.ssaoIntensity;
}

/**
 * The view-state record a project restores (keys of the view-state participants: upAxis,
 * sourceUnit, displayUnit, transform, camera, clipping, measurements, annotations and the
 * `view` settings by their own names), and the fields that were dropped as unusable.
 */
export function readProjectState(project) {
  const dropped = [];
  const bad = (name) => {
    dropped.push(name);
    return undefined;
  };
  const record = {};
  const put = (key, value) => {
    if (value !== undefined) record[key] = value;
  };
  if (project.upAxis !== undefined) put('upAxis', project.upAxis === 'y' || project.upAxis === 'z' ? project.upAxis : bad('upAxis'));
  for (const key of ['sourceUnit', 'displayUnit']) {
    if (project[key] !== undefined) put(key, typeof project[key] === 'string' && findUnit(project[key]) ? project[key] : bad(key));
  }
  if (project.transform !== undefined && project.transform !== null) put('transform', readTransform(project.transform, bad));
  if (project.camera !== undefined && project.camera !== null) put('camera', readCamera(project.camera, bad));
  if (project.clipping !== undefined && project.clipping !== null) put('clipping', readClipping(project.clipping, bad));
  if (project.measurements !== undefined) put('measurements', readList(project.measurements, 'measurements', readMeasurement, bad));
  if (project.annotations !== undefined) put('annotations', readList(project.annotations, 'annotations', readAnnotation, bad));
  if (project.view !== undefined && project.view !== null) readView(project.view, record, bad);
  return { record, dropped };
}

/** Number of measurements and annotations a project file lists (0 when absent). */
export const projectCounts = (project) => ({
  measurements: Array.isArray(project.measurements) ? project.measurements.length : 0,
  annotations: Array.isArray(project.annotations) ? project.annotations.length : 0,
});
