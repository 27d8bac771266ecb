// Getting models on screen: open a path (host), a dropped file (browser), the demonstration,
// the open command, and the tab operations. Only the newest open request shows its result.
import {
  BASE_TITLE, takeOpenRequest, isCurrentRequest, activeTab, clearCurrentModel, mirrorTab,
  placeTab, removeTab, forgetComparisonTab, rootInUse,
} from './app-state.js';
import * as host from '../host/host-bridge.js';
import { showToast } from './toasts.js';
import { extensionOf, fileNameOf, stemOf } from '../loading/file-names.js';
import { showBusy } from './busy-overlay.js';
import { setStatusMain } from './status-line.js';
import { UserFacingError } from '../base/user-facing-error.js';
import { isWorkerCancelled } from '../base/worker-job-client.js';

const OPEN_ERROR_MS = 5500;
const OPEN_CANCELLED_MS = 2000;

/** Lower-case extension of a path's file name (the load pipeline's own rule). */
export const extensionOfPath = (path) => extensionOf(fileNameOf({ filePath: path }));

/**
 * ctx: { state, viewer, viewState, load(request), buildDemo(), demoRecord, dialogFilters,
 *        acceptList, readZipEntry(file), refresh(), onTabActivated(tab), onEmptyState(),
 *        setSiblings(paths, currentPath, { openGallery, pending }),
 *        onPathOpened({ path, name, ext, size, modelPath, isCurrent() }) — a model shown from a path,
 *          recorded under the archive's path when it came from one,
 *        optional: openProject(path, options with isCurrent()), applyDroppedProject(text),
 *          takeEarlyLoad(path, busy) — `{ loading, meta }` of `path` already asked for (see
 *          early-load.js), or null }
 * `viewState` is the view-state registry: tabs keep its "tab" scope, and a preserved view
 * (a reload) is restored in its "reload" scope once the new model is shown.
 */
export function createOpenFlow(ctx) {
  const { state, viewer } = ctx;
  // Cancels the worker job of the newest open: its busy overlay's cancel button, or a newer open.
  let openController = new AbortController();

  /** A new open request; an older open's worker job is of no use any more and is cancelled. */
  function startOpen() {
    openController.abort();
    openController = new AbortController();
    return { request: takeOpenRequest(state), signal: openController.signal };
  }

  function disposeRoot(root) {
    if (root && !rootInUse(state, root)) viewer.disposeDetachedGroup(root);
  }

  function showOpenError(request, error, { setStatus }) {
    if (!isCurrentRequest(state, request)) return;
    if (isWorkerCancelled(error)) {
      showToast('Открытие модели отменено', 'info', OPEN_CANCELLED_MS);
      return;
    }
    const message = host.errorText(error);
    showToast(`Ошибка открытия: ${message}`, 'err', OPEN_ERROR_MS);
    if (setStatus) setStatusMain(`Ошибка: ${message}`);
  }

  /** The load's status texts, progress (0–1) and cancel on the busy overlay, while it is the newest. */
  function busyFor({ request, signal }, firstText) {
    let text = firstText;
    let percent = null;
    let cancellable = false;
    const cancel = () => openController.signal === signal && openController.abort();
    const show = () => {
      if (!isCurrentRequest(state, request)) return;
      const progress = percent === null ? {} : { progress: percent };
      showBusy(true, text, cancellable ? { ...progress, cancellable, onCancel: cancel } : progress);
    };
    return {
      onStatus: (next, { cancellable: canCancel = false } = {}) => {
        text = next;
        cancellable = canCancel;
        show();
      },
      onProgress: (fraction) => {
        const next = Math.round(fraction * 100);
        if (next === percent) return;
        percent = next;
        show();
      },
      signal,
    };
  }

  // For a big model the first frame is the longest step of opening it: the overlay stays until
  // that frame is drawn (a small model's takes no time worth showing). A hidden page draws no
  // frames, so the wait gives up after a while.
  const BIG_MODEL_TRIANGLES = 250000;
  const FIRST_FRAME_WAIT_MS = 2000;
  const firstFrameDrawn = async () => {
    if (!((viewer.currentStats?.triangles ?? 0) > BIG_MODEL_TRIANGLES)) return;
    await Promise.race([viewer.nextFrameDrawn(), new Promise((resolve) => setTimeout(resolve, FIRST_FRAME_WAIT_MS))]);
  };

  function recordFromLoaded(loaded) {
    return {
      root: loaded.root,
      animations: loaded.animations ?? [],
      loaderName: loaded.loaderName,
      isCadSolid: Boolean(loaded.isCadSolid),
      usedBlenderBridge: Boolean(loaded.usedBlenderBridge),
      warnings: loaded.warnings ?? [],
    };
  }

  async function openPath(path, options = {}) {
    const open = startOpen();
    const { request } = open;
    showBusy(true, 'Чтение файла…');
    try {
      if (!path) throw new UserFacingError('Не указан путь к файлу.');
      const ext = extensionOfPath(path);
      if (ext === 'v3dproj' && ctx.openProject) {
        return await ctx.openProject(path, { ...options, isCurrent: () => isCurrentRequest(state, request) });
      }
      let loadPath = path;
      let archiveSiblings = options.archiveSiblings;
      if (ext === 'zip') {
        showBusy(true, 'Распаковка 3D-архива .ZIP…');
        const models = await host.extractArchiveModels(path);
        if (!isCurrentRequest(state, request)) return false;
        loadPath = models[0];
        archiveSiblings = models;
        showToast(models.length > 1 ? `Архив распакован: найдено моделей — ${models.length}` : 'Модель из ZIP-архива загружена', 'ok');
      }
      const busy = busyFor(open, 'Чтение файла…');
      const early = options.forceBlender || options.cadQuality ? null : ctx.takeEarlyLoad?.(loadPath, busy) ?? null;
      const meta = await (early?.meta ?? host.getFileMeta(loadPath));
      if (!isCurrentRequest(state, request)) return false;
      const loaded = await (early?.loading ?? ctx.load({
        filePath: loadPath,
        cadQuality: options.cadQuality ?? state.cadQuality,
        forceBlender: Boolean(options.forceBlender),
        blenderAvailable: Boolean(state.blenderPath),
        ...busy,
      }));
      if (!isCurrentRequest(state, request)) {
        disposeRoot(loaded.root);
        return false;
      }
      const preserved = options.preserveViewState;
      addTab({
        name: meta.name, stem: meta.stem, ext: meta.ext, size: meta.size, modifiedMs: meta.modifiedMs,
        filePath: loadPath, webFile: null, ...recordFromLoaded(loaded),
        upAxis: preserved?.upAxis ?? loaded.defaultUp,
        sourceUnit: preserved?.sourceUnit ?? loaded.defaultSourceUnit,
        displayUnit: preserved?.displayUnit ?? loaded.defaultSourceUnit,
        archiveSiblings,
      }, Boolean(options.newTab));
      if (preserved) await ctx.viewState.restore(preserved, 'reload');
      if (isCurrentRequest(state, request)) await firstFrameDrawn();
      const fromArchive = ext === 'zip';
      ctx.onPathOpened?.({
        path: fromArchive ? path : loadPath,
        name: fromArchive ? fileNameOf({ filePath: path }) : meta.name,
        ext: fromArchive ? 'zip' : meta.ext,
        size: meta.size,
        modelPath: loadPath,
        isCurrent: () => isCurrentRequest(state, request),
      });
      return true;
    } catch (error) {
      showOpenError(request, error, { setStatus: true });
      return false;
    } finally {
      if (isCurrentRequest(state, request)) showBusy(false);
    }
  }

  async function openDroppedFile(file, cadQuality = state.cadQuality, newTab = false) {
    const open = startOpen();
    const { request } = open;
    showBusy(true, `Загрузка ${file.name}…`);
    try {
      const ext = extensionOfPath(file.name);
      if (ext === 'v3dproj' && ctx.applyDroppedProject) {
        await ctx.applyDroppedProject(await file.text());
        return;
      }
      let chosen = file;
      if (ext === 'zip') {
        showBusy(true, 'Распаковка ZIP в памяти…');
        chosen = await ctx.readZipEntry(file);
        if (!isCurrentRequest(state, request)) return;
      }
      const loaded = await ctx.load({ file: chosen, cadQuality, blenderAvailable: false, ...busyFor(open, `Загрузка ${file.name}…`) });
      if (!isCurrentRequest(state, request)) {
        disposeRoot(loaded.root);
        return;
      }
      addTab({
        name: chosen.name, stem: stemOf(chosen.name) || 'model', ext: extensionOfPath(chosen.name), size: chosen.size,
        filePath: null, webFile: chosen, ...recordFromLoaded(loaded), usedBlenderBridge: false,
        upAxis: loaded.defaultUp, sourceUnit: loaded.defaultSourceUnit, displayUnit: loaded.defaultSourceUnit,
      }, newTab);
      if (isCurrentRequest(state, request)) await firstFrameDrawn();
    } catch (error) {
      showOpenError(request, error, { setStatus: false });
    } finally {
      if (isCurrentRequest(state, request)) showBusy(false);
    }
  }

  function openDemonstration(newTab = false) {
    startOpen(); // an older open still loading must not replace the demonstration
    addTab({ ...ctx.demoRecord, root: ctx.buildDemo(), animations: [], warnings: [], filePath: null, webFile: null }, newTab);
  }

  let browserPickNewTab = null;

  async function openCommand(newTab = false) {
    if (host.isHostPresent()) {
      const path = await host.openFileDialog({ title: 'Открыть 3D или CAD модель', filters: ctx.dialogFilters });
      if (path) await openPath(path, { newTab });
      return;
    }
    const input = document.getElementById('web-file-input');
    browserPickNewTab = newTab;
    input.accept = ctx.acceptList;
    input.value = '';
    input.click();
  }

  function installBrowserPicker() {
    const input = document.getElementById('web-file-input');
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      const newTab = Boolean(browserPickNewTab);
      browserPickNewTab = null;
      if (file) openDroppedFile(file, state.cadQuality, newTab);
    });
    // A cancelled picker gives no event: forget the flag once the window has the focus back.
    window.addEventListener('focus', () => {
      if (browserPickNewTab !== null) setTimeout(() => { browserPickNewTab = null; }, 300);
    });
  }

  function clearComparisonsNaming(tabId) {
    const cleared = forgetComparisonTab(state, tabId);
    if (cleared.ghost) viewer.clearComparisonGhost?.();
    if (cleared.split) viewer.clearSplitComparison?.();
  }

  function addTab(record, newTab) {
    const current = activeTab(state);
    if (!newTab && current) {
      clearComparisonsNaming(current.id);
      viewer.clearModel(true);
    }
    // The replaced tab's model was disposed with the viewer's clearModel above.
    const { tab } = placeTab(state, record, newTab);
    activateTab(tab.id, { previousCleared: !newTab && Boolean(current) });
    return tab;
  }

  function activateTab(id, { previousCleared = false } = {}) {
    const tab = state.tabs.find((t) => t.id === id);
    if (!tab) return;
    const previous = activeTab(state);
    if (previous && previous !== tab && !previousCleared) {
      Object.assign(previous, ctx.viewState.capture('tab'));
    }
    state.activeTabId = tab.id;
    clearComparisonsNaming(tab.id);
    if (state.liveWatch) {
      host.setWatchedFile({ path: tab.filePath, enabled: Boolean(tab.filePath), knownSize: tab.size, knownModifiedMs: tab.modifiedMs ?? null });
    }
    mirrorTab(state, tab);
    viewer.setUnits(tab.displayUnit, tab.sourceUnit);
    viewer.setModel(tab.root, tab.animations, { upAxis: tab.upAxis, isCadSolid: tab.isCadSolid, disposePrevious: false });
    ctx.viewState.restore(tab, 'tab');

    setStatusMain(`${tab.name} (${tab.loaderName})`);
    host.setWindowTitle(`${tab.name} — Kestrune`);
    document.getElementById('welcome-overlay').classList.add('hidden');
    if (tab.archiveSiblings && tab.filePath) {
      ctx.setSiblings(tab.archiveSiblings, tab.filePath, { openGallery: true });
    } else {
      ctx.setSiblings([], tab.filePath, { pending: Boolean(tab.filePath) });
      if (tab.filePath) {
        host.listSiblingModels(tab.filePath).then((paths) => {
          if (state.activeTabId !== tab.id) return;
          ctx.setSiblings(paths, tab.filePath);
          ctx.refresh();
        });
      }
    }
    ctx.onTabActivated?.(tab);
    ctx.refresh();
  }

  function closeTab(id) {
    const { removed, next, wasActive } = removeTab(state, id);
    if (!removed) return;
    clearComparisonsNaming(id);
    if (wasActive) {
      state.activeTabId = null;
      viewer.clearModel(!rootInUse(state, removed.root));
      if (next) {
        activateTab(next.id, { previousCleared: true });
      } else {
        returnToEmptyState();
      }
    } else {
      disposeRoot(removed.root);
    }
    ctx.refresh();
  }

  function returnToEmptyState() {
    clearCurrentModel(state);
    ctx.viewState.reset('tab');
    if (state.liveWatch) state.liveWatch = false;
    host.setWatchedFile({ path: null, enabled: false });
    document.getElementById('welcome-overlay').classList.remove('hidden');
    setStatusMain('Готово');
    host.setWindowTitle(BASE_TITLE);
    ctx.onEmptyState?.();
  }

  async function changeCadQuality(preset) {
    state.cadQuality = preset;
    ctx.refresh();
    const tab = activeTab(state);
    if (!tab || !tab.isCadSolid) return;
    if (tab.filePath) await openPath(tab.filePath, { cadQuality: preset });
    else if (tab.webFile) await openDroppedFile(tab.webFile, preset, false);
  }

  return {
    openPath, openDroppedFile, openDemonstration, openCommand, installBrowserPicker,
    addTab, activateTab, closeTab, changeCadQuality,
  };
}
