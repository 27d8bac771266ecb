// The application controller: creates the Viewer in the laid-out document, registers the
// commands and view-state participants of the features that exist, and runs the boot sequence.
import { Viewer } from '../core/viewer.js';
import { storedRoomKey, storedRoomLength } from '../core/studio-environment.js';
import { readStoredRoom, storeRoom } from '../core/room-store.js';
import { formatBytes } from '../base/formatters.js';
import { loadModel } from '../loading/load-pipeline.js';
import { buildDemoAssembly, DEMO_MODEL } from '../loading/demo-assembly.js';
import {
  BROWSER_ACCEPT, OPEN_DIALOG_FILTERS, badgeText, findFormat, isKnownExtension,
} from '../loading/format-registry.js';
import * as host from '../host/host-bridge.js';
import { loadKernel } from '../kernel/loader.js';
import { createAppState } from './app-state.js';
import { createOpenFlow, extensionOfPath } from './open-flow.js';
import { startEarlyLoad } from './early-load.js';
import { createLiveWatch } from './live-watch.js';
import { installDrop } from './drop.js';
import { installHotkeys } from './hotkeys.js';
import { installLayout } from './layout.js';
import { installBarFit } from './bar-fit.js';
import { installBusyOverlay, isBusyVisible, setBusyProgress, showBusy } from './busy-overlay.js';
import { applyStoredTheme } from './theme.js';
import { renderTabBar } from './tab-bar.js';
import { showFilePill, hideFilePill } from './file-pill.js';
import { renderViewportHints } from './viewport-hints.js';
import { readZipEntry } from './zip-entry.js';
import { publishAutomation } from './automation.js';
import { signalModelShown } from './shown-signal.js';
import { installStatsPanel, renderStatsPanel } from '../analysis/stats-panel.js';
import { statisticsService } from '../analysis/statistics-service.js';
import { createSceneBvhBuilder } from '../analysis/scene-bvh-builder.js';
import { createFeatureEdgeBuilder } from '../analysis/feature-edge-builder.js';
import { createWorkerSimplifier } from '../analysis/worker-simplifier.js';
import { setStatusGeo } from './status-line.js';
import { showToast } from './toasts.js';
import { COMMAND_LINE_TOAST_MS, openCommandLineModels } from './command-line-models.js';
import { createCommandRegistry } from './command-registry.js';
import { installCommandControls, refreshControls } from './command-controls.js';
import { createViewStateRegistry } from './view-state-registry.js';
import { registerAppCommands } from './app-commands.js';
import { registerFileCommands } from './file-commands.js';
import { registerViewCommands } from './view-commands.js';
import { registerViewParticipants } from './view-participants.js';
import { installModelTree } from './tree-commands.js';
import { refreshTransformCards, registerTransformCommands } from './transform-commands.js';
import { installPrintBedPanel, refreshPrintBedSelect } from './print-bed-panel.js';
import { installShadingControls, registerShadingCommands, syncShadingControls } from './shading-commands.js';
import { createShadingSwitch } from './shading-switch.js';
import { registerExportCommands } from './export-commands.js';
import { createProjectFlow } from './project-flow.js';
import { registerProjectCommands } from './project-commands.js';
import { createRecentFiles } from './recent-files.js';
import { renderRecentFiles } from './recent-view.js';
import { createFolderNav } from './folder-nav.js';
import { activeTab } from './app-state.js';
import { createSectionPanel, registerSectionFeature } from './section-commands.js';
import { registerUnitCommands } from './unit-commands.js';
import { registerMeasureFeature } from './measure-commands.js';
import { registerAnnotationFeature } from './annotation-commands.js';
import { refreshStudioPane, registerStudioCommands } from './studio-commands.js';
import { refreshGCodeCard, registerGCodeCommands } from './gcode-card.js';
import { registerAnalysisCommands } from './analysis-commands.js';
import { registerRepairCommands } from './repair-commands.js';
import { registerThicknessFeature } from './thickness-commands.js';
import { registerLodCommands } from './lod-commands.js';

const NEEDS_MODEL_TEXT = 'Сначала откройте 3D-модель.';
// Files whose load starts before the interface is built: their reader is fed on a worker and
// reports the read from its first piece. Any other reader would hold the interface back until
// it ends (on this thread, through Blender, or a CAD worker that reports only once it parses).
const LOADED_EARLY = new Set(['stl']);
// Lets waiting tasks (a running read's next piece, host answers) run before the next step.
const nextTask = () => new Promise((resolve) => { setTimeout(resolve, 0); });
// The kept studio room is read while the page starts; the viewer does not wait longer than this
// for it (then it draws the room).
const STORED_ROOM_WAIT_MS = 250;
// A room drawn at this start is read back and kept this long after the start, off its path.
const ROOM_KEEP_DELAY_MS = 3000;
const byId = (id) => document.getElementById(id);
const badgeOf = (ext) => ({ text: badgeText(ext), category: `cat-${findFormat(ext)?.category ?? 'mesh'}` });

export async function boot() {
  // The host's answers and the kernel are asked for at once and awaited only where they are
  // needed, so the interface is built while the host looks and the kernel compiles. The
  // kernel is small: it is loaded before any model can be shown, so every model, the
  // demonstration too, gets its exact statistics. A failed load is retried by the next reader.
  const kernelReady = loadKernel().catch((error) => console.warn(error));
  const detected = Promise.all([host.detectBlender(), host.detectPimbrookSuite()]);
  const startup = host.isHostPresent() ? Promise.all([host.getStartupFile(), host.getStartupExtras()]) : null;
  const state = createAppState();
  const software = host.hostRendersInSoftware();
  const storedRoom = software ? readStoredRoom(storedRoomKey(), storedRoomLength()) : Promise.resolve(null);
  // The model named on the command line is read and parsed while the interface is built: the
  // building starts once the file's bytes flow to the reader's worker, and its steps give way
  // to the event loop between them, which the read needs to go on.
  const [startupFile] = startup ? await startup : [null];
  const early = startupFile && LOADED_EARLY.has(extensionOfPath(startupFile))
    ? startEarlyLoad(startupFile, { load: loadModel, readMeta: host.getFileMeta }, {
      cadQuality: state.cadQuality, blenderAvailable: detected.then(([blenderPath]) => Boolean(blenderPath)),
    })
    : null;
  installLayout();
  installBarFit();
  installBusyOverlay();
  if (early) {
    showBusy(true, 'Чтение файла…');
    await early.flowing;
  }
  await nextTask();
  const viewer = new Viewer(byId('viewport-stage'), byId('viewcube-mount'), {
    statistics: statisticsService, bvhBuilder: createSceneBvhBuilder(), edgeBuilder: createFeatureEdgeBuilder(),
    simplifier: createWorkerSimplifier(), antialias: !software, software,
    storedRoom: await Promise.race([storedRoom, new Promise((resolve) => { setTimeout(resolve, STORED_ROOM_WAIT_MS, null); })]),
  });
  viewer.on('grid-step', (text) => { byId('hud-grid-step').textContent = text; });
  viewer.on('fly-mode', () => refresh());
  viewer.on('place-on-face-mode', () => refresh());
  viewer.on('metrics', ({ fps, drawCalls }) => { byId('hud-metrics').textContent = `${fps} FPS · ${drawCalls} DC`; });
  viewer.on('stats', (stats) => {
    state.stats = stats;
    renderStats();
  });
  const renderStats = () => setStatusGeo(renderStatsPanel(document, state.stats, {
    displayUnit: state.displayUnit, sourceUnit: state.sourceUnit, loaderName: state.loaderName,
  }));
  installStatsPanel(document, renderStats);
  await nextTask();

  const viewState = createViewStateRegistry();
  const commands = createCommandRegistry({
    hasModel: () => state.modelLoaded,
    afterRun: () => refresh(),
    onNeedsModel: () => showToast(NEEDS_MODEL_TEXT, 'info'),
    onError: (error) => console.error(error),
  });
  let analyses = null;
  const shadingSwitch = createShadingSwitch({
    viewer, busy: { show: showBusy, progress: setBusyProgress }, toast: showToast,
  });
  const refreshSection = createSectionPanel({ viewer, state });
  const tools = [];
  const refresh = () => {
    syncToolbar(state, viewer, openFlow, commands, analyses, shadingSwitch, tools);
    refreshSection();
  };
  const recent = createRecentFiles({ storage: documentStorage(), platform: host.hostPlatform() });
  const renderRecent = () => renderRecentFiles(document, recent.entries(), {
    categoryOf: (ext) => findFormat(ext)?.category ?? 'mesh',
    formatBytes,
    isThumbnail: recent.isThumbnail,
    openPath: (path) => openFlow.openPath(path),
  });
  const folderNav = createFolderNav({
    state,
    platform: host.hostPlatform(),
    thumbnailOf: recent.thumbnailOf,
    badgeOf: (ext) => ({ text: String(ext || '3D').toUpperCase(), category: `cat-${findFormat(ext)?.category ?? 'mesh'}` }),
    extensionOf: extensionOfPath,
    openSibling: (path) => openFlow.openPath(path, { archiveSiblings: activeTab(state)?.archiveSiblings }),
  });
  const storeThumbnail = (path, dataUrl) => {
    if (recent.setThumbnail(path, dataUrl)) renderRecent();
    if (state.galleryOpen) folderNav.renderGallery();
  };
  // After a path open: the file enters the recent list, and once the next complete frame is drawn
  // (a huge model's takes several refreshes), if no newer open started, its thumbnail is taken
  // from the canvas (for an archive under the extracted model's path too).
  const recordOpened = ({ path, name, ext, size, modelPath, isCurrent }) => {
    recent.record({ path, name, ext, size, openedAt: Date.now() });
    renderRecent();
    viewer.nextFrameDrawn().then(() => {
      if (!isCurrent()) return;
      const dataUrl = viewer.captureThumbnailDataUrl(112, 84);
      if (!dataUrl) return;
      storeThumbnail(path, dataUrl);
      if (modelPath !== path) storeThumbnail(modelPath, dataUrl);
    });
  };
  const openFlow = createOpenFlow({
    state,
    viewer,
    viewState,
    load: loadModel,
    buildDemo: buildDemoAssembly,
    demoRecord: {
      name: DEMO_MODEL.name, stem: DEMO_MODEL.stem, ext: DEMO_MODEL.ext, size: DEMO_MODEL.size,
      loaderName: DEMO_MODEL.loaderName, isCadSolid: DEMO_MODEL.isCadSolid, usedBlenderBridge: false,
      upAxis: DEMO_MODEL.defaultUp, sourceUnit: DEMO_MODEL.sourceUnit, displayUnit: DEMO_MODEL.displayUnit,
    },
    dialogFilters: OPEN_DIALOG_FILTERS,
    acceptList: BROWSER_ACCEPT,
    readZipEntry: (file) => readZipEntry(file, isKnownExtension),
    openProject: (path, options) => projects.openProject(path, options),
    applyDroppedProject: (text) => projects.applyDroppedProject(text),
    refresh,
    onTabActivated: (tab) => {
      showFilePill(tab, { badgeOf, formatBytes });
      signalModelShown(tab.name, viewer);
    },
    setSiblings: (paths, currentPath, options) => folderNav.setSiblings(paths, currentPath, options),
    takeEarlyLoad: (path, busy) => early?.take(path, busy) ?? null,
    onPathOpened: recordOpened,
    onEmptyState: () => {
      hideFilePill();
      folderNav.refresh();
      state.stats = null;
      renderStats();
    },
  });
  const projects = createProjectFlow({
    state,
    viewer,
    viewState,
    openPath: (path, options) => openFlow.openPath(path, options),
    openDemonstration: (newTab) => openFlow.openDemonstration(newTab),
    refresh,
    onProjectOpened: async (path) => {
      const meta = await host.getFileMeta(path).catch(() => null);
      recent.record({ path, name: meta?.name ?? path, ext: 'v3dproj', size: meta?.size ?? 0, openedAt: Date.now() });
      renderRecent();
    },
  });
  const liveWatch = createLiveWatch({
    state,
    refresh,
    openPath: openFlow.openPath,
    captureViewState: () => viewState.capture('reload'),
  });

  await nextTask();
  registerAppCommands(commands, { viewer });
  registerFileCommands(commands, { state, openFlow, liveWatch, folderNav });
  registerViewCommands(commands, { viewer, state });
  installModelTree(commands, { viewer, document });
  registerTransformCommands(commands, { viewer, document });
  installPrintBedPanel(commands, { viewer, document, storage: globalThis.localStorage ?? null });
  registerShadingCommands(commands, { viewer, shadingSwitch });
  registerExportCommands(commands, { viewer, state });
  registerProjectCommands(commands, { projects });
  const measure = registerMeasureFeature(commands, viewState, { viewer, state, refresh });
  const notes = registerAnnotationFeature(commands, viewState, { viewer, refresh });
  tools.push(measure, notes);
  const onUnitsChange = () => {
    renderStats();
    measure.renderList();
  };
  registerViewParticipants(viewState, {
    viewer, state, onUnitsChange, switchShading: (mode) => shadingSwitch.switchTo(mode),
  });
  registerSectionFeature(commands, viewState, { viewer, state });
  registerUnitCommands(commands, { viewer, state, onUnitsChange });
  registerStudioCommands(commands, { viewer, refresh });
  registerGCodeCommands(commands, { viewer });
  analyses = registerAnalysisCommands(commands, { viewer, state, refresh, shadingSwitch });
  registerThicknessFeature(commands, { viewer, shadingSwitch });
  registerRepairCommands(commands, { viewer, document, defects: analyses.defects });
  installShadingControls(document, { viewer, shadingSwitch });
  registerLodCommands(commands, { viewer });
  installCommandControls(document, commands);
  installHotkeys({ registry: commands, isBusy: isBusyVisible });
  openFlow.installBrowserPicker();

  // Boot sequence.
  applyStoredTheme();
  renderRecent();
  refresh();
  publishAutomation({ state, viewer, openFlow, liveWatch, commands, analyses, projects, shadingSwitch });
  [state.blenderPath, state.suite] = await detected;
  await kernelReady;
  refresh();
  installDrop({
    openPath: (path) => openFlow.openPath(path),
    openDroppedFile: (file) => openFlow.openDroppedFile(file),
    isRegistered: isKnownExtension,
    extensionOf: extensionOfPath,
  });
  if (host.isHostPresent()) {
    liveWatch.install();
    const [startupFile, startupExtras] = await startup;
    await openCommandLineModels(startupFile, startupExtras, {
      openPath: openFlow.openPath,
      activeTabId: () => state.activeTabId,
      activateTab: openFlow.activateTab,
      notify: (text) => showToast(text, 'err', COMMAND_LINE_TOAST_MS),
    });
  }
  document.documentElement.dataset.booted = 'true';
  setTimeout(() => {
    const texels = viewer.getStudioRoomTexels();
    if (texels) storeRoom(storedRoomKey(), texels);
  }, ROOM_KEEP_DELAY_MS);
  return { state, viewer, openFlow, liveWatch, commands, viewState, projects, shadingSwitch };
}

// The document's persistent key-value storage, or none where the page may not use it.
function documentStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// Brings every control in line with the viewer: each command-bound control from its command,
// then the texts and panels that are not commands.
function syncToolbar(state, viewer, openFlow, commands, analyses, shadingSwitch, tools) {
  refreshControls(document, commands);
  syncShadingControls(document, shadingSwitch);
  for (const tool of tools) tool.refresh();
  byId('btn-proj').textContent = viewer.isOrthographic() ? 'Орто' : 'Персп';
  byId('btn-upaxis').textContent = viewer.getUpAxis() === 'z' ? 'Z-Up' : 'Y-Up';
  byId('hud-grid-step').classList.toggle('hidden', !viewer.showGrid);
  const watchButton = byId('btn-live-watch');
  watchButton.classList.toggle('hidden', !(host.isHostPresent() && state.currentPath));
  watchButton.classList.toggle('watching', state.liveWatch);
  byId('cad-quality-card').classList.toggle('hidden', !state.isCadSolid);
  refreshStudioPane(viewer);
  refreshGCodeCard(viewer);
  analyses?.refreshAnalysisPanels();
  renderTabBar(state, { badgeOf, onActivate: (id) => openFlow.activateTab(id), onClose: (id) => openFlow.closeTab(id) });
  refreshTransformCards(document, viewer);
  refreshPrintBedSelect(document, viewer);
  const [measure, notes] = tools;
  const modeHints = [
    measure?.hint(),
    viewer.isPlaceOnFaceMode() ? 'Положить на грань: кликните любую плоскую грань модели (Esc — отмена)' : null,
    viewer.isFlyMode() ? 'Полёт камеры: W/A/S/D + Q/E — движение, ЛКМ — обзор, Shift — 3× (V / Esc — Орбита)' : null,
    notes?.hint(),
  ].filter(Boolean);
  renderViewportHints({ modelLoaded: state.modelLoaded, loaderName: state.loaderName, modeHints, warnings: state.warnings });
}
