// The viewer's only way to the desktop host. Every call first checks that the host is
// present; query commands turn a failure or an absent host into nothing (null, [] or
// false), action commands pass the host's error text on as it stands.

export const HOST_ABSENT_TEXT = 'Доступно только в настольном приложении Kestrune';

export const PIMBROOK_APP_IDS = Object.freeze(['dunvey', 'ravlin', 'sollip', 'mirvane', 'tesquor']);

function internals() {
  return globalThis.__KESTRUNE_INTERNALS__ ?? null;
}

export function isHostPresent() {
  return internals() !== null;
}

/** The host's platform ("linux" or "windows"), or null in a plain browser. */
export function hostPlatform() {
  return internals()?.platform ?? null;
}

/** Whether the host found no GPU, so the web view draws in software; false in a plain browser. */
export function hostRendersInSoftware() {
  return internals()?.softwareRendering === true;
}

/** Origin of the local-file scheme on this platform, or null in a plain browser. */
export function fileUrlPrefix() {
  return internals()?.fileUrlPrefix ?? null;
}

/** Message text of whatever a failed call rejected with (the host rejects with a bare text). */
export function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

/**
 * The host's failures are finished Russian sentences. The bridge imports nothing, so instead of
 * the base error class they carry the `userFacing` mark that isUserFacing accepts.
 */
function hostFailure(text) {
  const error = new Error(text);
  error.userFacing = true;
  return error;
}

/** Calls a host command; rejects with an Error carrying the host's text. */
export async function invoke(command, args, options) {
  const host = internals();
  if (!host) throw hostFailure(HOST_ABSENT_TEXT);
  try {
    return await host.invoke(command, args, options);
  } catch (error) {
    throw hostFailure(errorText(error));
  }
}

async function query(command, args, fallback) {
  if (!isHostPresent()) return fallback;
  try {
    return await invoke(command, args);
  } catch {
    return fallback;
  }
}

// Free-text header values travel percent-encoded as UTF-8.
const encodeHeader = (text) => encodeURIComponent(text);

export const getStartupFile = () => query('get_startup_file', {}, null);
const NO_STARTUP_EXTRAS = Object.freeze({ files: [], missing: [], folders: [] });
export const getStartupExtras = () => query('get_startup_extras', {}, NO_STARTUP_EXTRAS);
export const getFileMeta = (path) => invoke('get_file_meta', { path });

// Files the host hands to the page: its web process extension calls the arrival function with
// (id, size or null, error text or null) once it holds the file the host opened, and gives the
// page the read function, (id, ArrayBuffer) → bytes put into it (0 at the end; no buffer closes).
const HANDOVER_FUNCTION = '__kestruneFileArrived';
const READ_FUNCTION = '__kestruneReadFile';
const handovers = new Map();
let handoverIds = 0;

function handedFile(id, size, read) {
  return {
    size,
    /** Fills `buffer` (an ArrayBuffer) with the next bytes; answers how many, 0 at the end. */
    readInto(buffer) {
      const count = read(id, buffer);
      if (!(count >= 0)) throw hostFailure('Ошибка чтения файла.');
      return count;
    },
    close() {
      read(id, null);
    },
  };
}

function fileArrived(id, size, error) {
  const waiting = handovers.get(id);
  if (!waiting) return;
  handovers.delete(id);
  const read = globalThis[READ_FUNCTION];
  waiting(Number.isSafeInteger(size) && error === null && typeof read === 'function' ? handedFile(id, size, read) : null);
}

/**
 * The file at `path` handed over by the host: `{ size, readInto(buffer), close() }`, read by the
 * host's page extension straight into the caller's buffers in large pieces; null whenever that
 * way is not there or fails (the caller reads through the local-file URL).
 */
export async function readHandedFile(path) {
  if (!isHostPresent()) return null;
  globalThis[HANDOVER_FUNCTION] ??= fileArrived;
  handoverIds += 1;
  const id = `file-${handoverIds}`;
  const arrived = new Promise((resolve) => handovers.set(id, resolve));
  // Only the host's own confirmation that the file is on its way is waited on.
  const sent = await invoke('hand_file_to_page', { id, path }).catch(() => null);
  if (sent?.handed !== true) {
    handovers.delete(id);
    return null;
  }
  return arrived;
}
export const listSiblingModels = async (path) => (await query('list_sibling_models', { path }, [])) ?? [];
export const listFolderModels = async (dirPath) => (await query('list_folder_models', { dirPath }, [])) ?? [];
export const checkSiblingMtl = (objPath) => query('check_sibling_mtl', { objPath }, null);
export const detectBlender = () => query('detect_blender', {}, null);
export const convertViaBlender = (inputPath) => invoke('convert_via_blender', { inputPath });
export const openInBlender = (filePath) => invoke('open_in_blender', { filePath });
export const extractArchiveModels = (archivePath) => invoke('extract_archive_models', { archivePath });
export const isContextMenuRegistered = async () => (await query('is_context_menu_registered', {}, false)) === true;
export const registerContextMenu = () => invoke('register_context_menu', {});
export const unregisterContextMenu = () => invoke('unregister_context_menu', {});
export const openInPimbrook = (appId, filePath) => invoke('open_in_pimbrook', { appId, filePath });

export function openGlbBytesInBlender(bytes, stem) {
  return invoke('open_glb_bytes_in_blender', bytes, { headers: { 'x-stem': encodeHeader(stem || 'model') } });
}

export function saveBinaryFile(path, bytes) {
  return invoke('save_binary_file', bytes, { headers: { 'x-file-path': encodeHeader(path) } });
}

export function openBytesInPimbrook(appId, fileName, bytes, { dryRun = false } = {}) {
  const headers = { 'x-app': appId, 'x-filename': encodeHeader(fileName) };
  if (dryRun) headers['x-dry-run'] = '1';
  return invoke('open_bytes_in_pimbrook', bytes, { headers });
}

export async function detectPimbrookSuite() {
  const empty = Object.fromEntries(PIMBROOK_APP_IDS.map((id) => [id, null]));
  const found = await query('detect_pimbrook_suite', {}, null);
  return found && typeof found === 'object' ? { ...empty, ...found } : empty;
}

/** Sets the document title, then the window title; a host failure is ignored. */
export async function setWindowTitle(title) {
  if (globalThis.document) globalThis.document.title = title;
  await query('set_window_title', { title }, null);
}

/** Switches full screen; returns the new state. */
export async function toggleFullscreen() {
  if (isHostPresent()) return (await query('toggle_fullscreen', {}, false)) === true;
  const doc = globalThis.document;
  if (!doc) return false;
  try {
    if (doc.fullscreenElement) {
      await doc.exitFullscreen();
      return false;
    }
    await doc.documentElement.requestFullscreen();
    return true;
  } catch {
    return Boolean(doc.fullscreenElement);
  }
}

export async function setWatchedFile({ path = null, enabled, knownSize = null, knownModifiedMs = null }) {
  const result = await query('set_watched_file', { path, enabled: Boolean(enabled), knownSize, knownModifiedMs }, false);
  return result === true;
}

/** Subscribes to changes of the watched file; returns the unsubscribe function. */
export function onWatchedFileChanged(handler) {
  return listen('watched-file-changed', (payload) => handler(payload));
}

/** Subscribes to a host event; events without payload are ignored. */
export function listen(event, handler) {
  const host = internals();
  if (!host) return () => {};
  return host.listen(event, (e) => {
    if (e && e.payload !== undefined && e.payload !== null) handler(e.payload);
  });
}

// The native dialogs. In a plain browser the file dialogs give nothing (the shell uses a
// file input there) and messages fall back to the document's own prompts.

export const openFileDialog = ({ title = '', filters = [] } = {}) =>
  query('plugin:dialog|open', { title, filters, directory: false }, null);

export const openFolderDialog = ({ title = '' } = {}) =>
  query('plugin:dialog|open', { title, directory: true }, null);

export const saveFileDialog = ({ title = '', defaultPath = '', filters = [] } = {}) =>
  query('plugin:dialog|save', { title, defaultPath, filters }, null);

export async function showMessage(message, { title = 'Kestrune', kind = 'info' } = {}) {
  if (!isHostPresent()) {
    globalThis.alert?.(message);
    return;
  }
  await query('plugin:dialog|message', { message, title, kind }, null);
}

export async function confirmDialog(message, { title = 'Kestrune', kind = 'warning' } = {}) {
  if (!isHostPresent()) return Boolean(globalThis.confirm?.(message));
  return (await query('plugin:dialog|confirm', { message, title, kind }, false)) === true;
}
