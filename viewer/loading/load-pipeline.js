// The load pipeline: one file (a path through the host, or a dropped file) in, one
// loaded-model record out. It picks the reader by extension, reports progress through
// `onStatus`, collects non-fatal problems as warnings and fails only with a message.
import { findFormat } from './format-registry.js';
import { openSource } from './load-source.js';
import { createResourceManager } from './resource-manager.js';
import { findBranch } from './dispatch-table.js';
import { chooseReader } from './content-check.js';
import { keepFiniteGeometry } from './finite-geometry.js';
import { BLENDER_LOADER_NAME, convertThroughBlender, readThroughBlender } from './blender-route.js';
import { deferringCreaseNormals, finishCreaseNormals, prepareCreaseNormals } from './crease-normals.js';
import { UserFacingError, isUserFacing } from '../base/user-facing-error.js';
import { isWorkerCancelled } from '../base/worker-job-client.js';

export const NO_GEOMETRY_MESSAGE = 'Файл не содержит 3D-геометрии для отображения.';

export const unsupportedFormatMessage = (ext) => `Формат .${ext || '(без расширения)'} пока не поддерживается.`;

/** The text of whatever a reader failed with: errors, texts, worker replies, events. */
function failureText(failure) {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  if (typeof failure?.error === 'string') return failure.error;
  if (typeof failure?.error?.message === 'string') return failure.error.message;
  if (typeof failure?.message === 'string') return failure.message;
  if (failure && typeof failure.type === 'string') return `событие ${failure.type}`;
  return String(failure ?? '');
}

/**
 * The failure a load ends with: our own errors pass unchanged (a marked record from a worker
 * becomes an error with its text); anything else is a library's failure, whose text is kept
 * as the detail of a Russian sentence naming the file kind.
 */
export function loadFailure(failure, EXT, loaderName) {
  if (isWorkerCancelled(failure)) return failure;
  if (isUserFacing(failure)) return failure instanceof Error ? failure : new UserFacingError(failureText(failure));
  const text = failureText(failure).trim();
  return new UserFacingError(`Не удалось прочитать файл .${EXT} (${loaderName}): ${text || 'неизвестная ошибка'}`,
    { cause: failure });
}

function requireGeometry(root, warnings) {
  if (!keepFiniteGeometry(root, warnings)) throw new UserFacingError(NO_GEOMETRY_MESSAGE);
}

async function runBranch(branch, ctx, EXT) {
  const loaderName = typeof branch.loaderName === 'function' ? branch.loaderName(EXT) : branch.loaderName;
  ctx.status(branch.status(EXT));
  try {
    const outcome = await branch.read(ctx);
    requireGeometry(outcome.root, ctx.warnings);
    return {
      ...outcome, loaderName: outcome.loaderName ?? loaderName, up: findFormat(ctx.source.ext).defaultUp,
      isCadSolid: Boolean(branch.isCadSolid),
    };
  } catch (failure) {
    const { fallback } = branch;
    if (!fallback || isWorkerCancelled(failure) || !ctx.source.path || !(await ctx.request.blenderAvailable)) {
      throw loadFailure(failure, EXT, loaderName);
    }
    ctx.status(fallback.status);
    if (fallback.warning) ctx.warnings.push(fallback.warning);
    try {
      const outcome = await convertThroughBlender(ctx);
      requireGeometry(outcome.root, ctx.warnings);
      return { ...outcome, loaderName: fallback.loaderName, up: 'y', isCadSolid: false };
    } catch (blenderFailure) {
      throw loadFailure(blenderFailure, EXT, fallback.loaderName);
    }
  }
}

async function dispatch(ctx) {
  const { source, request } = ctx;
  const EXT = source.ext.toUpperCase();
  if (request.forceBlender || findFormat(source.ext)?.requiresBlender) {
    try {
      const outcome = await readThroughBlender(ctx);
      requireGeometry(outcome.root, ctx.warnings);
      return { ...outcome, loaderName: BLENDER_LOADER_NAME, up: 'y', isCadSolid: false };
    } catch (failure) {
      throw loadFailure(failure, EXT, BLENDER_LOADER_NAME);
    }
  }
  const named = findBranch(source.ext);
  if (!named) throw new UserFacingError(unsupportedFormatMessage(source.ext));
  const chosen = await chooseReader(ctx, named, findBranch);
  return runBranch(chosen.branch, { ...ctx, source: chosen.source }, chosen.source.ext.toUpperCase());
}

/**
 * Loads one model. Request: `filePath` or `file`, `sideFiles` (files given with a dropped
 * `file`: buffers, MTL, textures, layers), `cadQuality` ("standard"), `forceBlender`,
 * `blenderAvailable` (or a promise of it, while the search runs), `onStatus(text, { cancellable })` (cancellable: a worker job that `signal`
 * can cancel runs from now on), `onProgress(fraction)` (0–1, from readers that follow their
 * reading and parsing), `signal`. Resolves with the loaded-model record; a cancelled load fails
 * with WORKER_CANCELLED.
 */
export async function loadModel(request = {}) {
  const options = {
    filePath: request.filePath ?? null,
    file: request.file ?? null,
    cadQuality: request.cadQuality ?? 'standard',
    forceBlender: request.forceBlender === true,
    blenderAvailable: Promise.resolve(request.blenderAvailable).then((found) => found === true, () => false),
    sideFiles: Array.isArray(request.sideFiles) ? request.sideFiles : [],
    onProgress: (fraction) => {
      try {
        request.onProgress?.(Math.min(1, Math.max(0, fraction)));
      } catch { /* a failing listener does not stop the load */ }
    },
    signal: request.signal ?? null,
  };
  const status = (text, { cancellable = false } = {}) => {
    try {
      request.onStatus?.(text, { cancellable });
    } catch { /* a failing listener does not stop the load */ }
  };
  const source = openSource(options);
  const warnings = [];
  let managerOfLoad = null;
  try {
    await prepareCreaseNormals();
    const manager = createResourceManager({
      folderUrl: source.folderUrl, filePrefix: source.filePrefix, warnings, sideFiles: source.path ? [] : options.sideFiles,
    });
    managerOfLoad = manager;
    const ownUrl = () => {
      const url = source.url();
      manager.ownFiles.add(url);
      manager.ownFiles.add(manager.resolveURL(url));
      return url;
    };
    const ctx = { request: options, source: { ...source, url: ownUrl }, manager, status, warnings };
    // Large crease rebuilds the readers asked for are done on workers once the reader is done.
    const outcome = await deferringCreaseNormals(() => dispatch(ctx));
    await finishCreaseNormals(outcome.root);
    // Textures that readers fetch after returning still report into this load's warnings.
    await manager.settled();
    outcome.root.name = source.fileName;
    const usedBlenderBridge = outcome.usedBlenderBridge === true;
    return {
      root: outcome.root,
      animations: outcome.animations ?? [],
      loaderName: outcome.loaderName,
      isCadSolid: outcome.isCadSolid,
      usedBlenderBridge,
      defaultUp: outcome.up,
      defaultSourceUnit: outcome.sourceUnit
        ?? (usedBlenderBridge ? 'm' : findFormat(source.ext)?.defaultSourceUnit ?? 'mm'),
      warnings,
    };
  } finally {
    source.release();
    managerOfLoad?.release();
  }
}
