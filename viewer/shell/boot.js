// The application controller: creates the Viewer in the laid-out document, wires every
// control whose feature exists, and runs the boot sequence.
import { Viewer } from '../core/viewer.js';
import { formatBytes } from '../base/formatters.js';
import { loadModel } from '../loading/load-pipeline.js';
import { buildDemoAssembly, DEMO_MODEL } from '../loading/demo-assembly.js';
import {
  BROWSER_ACCEPT, OPEN_DIALOG_FILTERS, badgeText, findFormat, isKnownExtension,
} from '../loading/format-registry.js';
import * as host from '../host/host-bridge.js';
import { loadKernel } from '../kernel/loader.js';
import { createAppState, activeTab } from './app-state.js';
import { createOpenFlow, extensionOfPath } from './open-flow.js';
import { createLiveWatch } from './live-watch.js';
import { installDrop } from './drop.js';
import { installHotkeys } from './hotkeys.js';
import { installLayout, closeMenus, anyMenuOpen } from './layout.js';
import { installBusyOverlay, isBusyVisible } from './busy-overlay.js';
import { applyStoredTheme, toggleTheme } from './theme.js';
import { renderTabBar } from './tab-bar.js';
import { showFilePill, hideFilePill } from './file-pill.js';
import { renderViewportHints } from './viewport-hints.js';
import { readZipEntry } from './zip-entry.js';
import { publishAutomation } from './automation.js';
import { installStatsPanel, renderStatsPanel } from '../analysis/stats-panel.js';
import { statisticsService } from '../analysis/statistics-service.js';
import { setStatusGeo } from './status-line.js';
import { showToast } from './toasts.js';
import { COMMAND_LINE_TOAST_MS, openCommandLineModels } from './command-line-models.js';

const byId = (id) => document.getElementById(id);
const badgeOf = (ext) => ({ text: badgeText(ext), category: `cat-${findFormat(ext)?.category ?? 'mesh'}` });

export async function boot() {
  // The kernel is small: it is loaded before any model can be shown, so every model, the
  // demonstration too, gets its exact statistics. A failed load is retried by the next reader.
  await loadKernel().catch((error) => console.warn(error));
  installLayout();
  installBusyOverlay();
  const state = createAppState();
  const viewer = new Viewer(byId('viewport-stage'), byId('viewcube-mount'), { statistics: statisticsService });
  viewer.on('grid-step', (text) => { byId('hud-grid-step').textContent = text; });
  viewer.on('fly-mode', () => refresh());
  viewer.on('stats', (stats) => {
    state.stats = stats;
    renderStats();
  });
  const renderStats = () => setStatusGeo(renderStatsPanel(document, state.stats, {
    displayUnit: state.displayUnit, sourceUnit: state.sourceUnit, loaderName: state.loaderName,
  }));
  installStatsPanel(document, renderStats);

  const refresh = () => syncToolbar(state, viewer, openFlow);
  const openFlow = createOpenFlow({
    state,
    viewer,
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
    refresh,
    onTabActivated: (tab) => showFilePill(tab, { badgeOf, formatBytes }),
    onEmptyState: () => {
      hideFilePill();
      state.stats = null;
      renderStats();
    },
  });
  const liveWatch = createLiveWatch({
    state,
    refresh,
    openPath: openFlow.openPath,
    captureViewState: () => ({
      camera: viewer.getCameraState(),
      clipping: viewer.getClippingState(),
      shadingMode: state.shadingMode,
      upAxis: viewer.getUpAxis(),
      sourceUnit: state.sourceUnit,
      displayUnit: state.displayUnit,
      measurements: [],
      annotations: [],
      transform: viewer.getUserTransformState(),
    }),
  });

  const actions = viewerActions(viewer, refresh);
  wireControls({ state, viewer, openFlow, liveWatch, refresh, actions });
  openFlow.installBrowserPicker();
  installHotkeys({
    isBusy: isBusyVisible,
    escapeSteps: [
      { applies: anyMenuOpen, run: closeMenus },
      { applies: () => viewer.isFlyMode(), run: () => viewer.setFlyMode(false) },
    ],
    actions: {
      ...actions,
      toggleFullscreen: () => host.toggleFullscreen(),
      openCommand: (newTab) => openFlow.openCommand(newTab),
      isFlyMode: () => viewer.isFlyMode(),
      presetView: (name) => viewer.setPresetView(name),
    },
  });

  // Boot sequence.
  applyStoredTheme();
  refresh();
  publishAutomation({ state, viewer, openFlow, liveWatch });
  state.blenderPath = await host.detectBlender();
  state.suite = await host.detectPimbrookSuite();
  refresh();
  installDrop({
    openPath: (path) => openFlow.openPath(path),
    openDroppedFile: (file) => openFlow.openDroppedFile(file),
    isRegistered: isKnownExtension,
    extensionOf: extensionOfPath,
  });
  if (host.isHostPresent()) {
    liveWatch.install();
    await openCommandLineModels(await host.getStartupFile(), await host.getStartupExtras(), {
      openPath: openFlow.openPath,
      activeTabId: () => state.activeTabId,
      activateTab: openFlow.activateTab,
      notify: (text) => showToast(text, 'err', COMMAND_LINE_TOAST_MS),
    });
  }
  document.documentElement.dataset.booted = 'true';
  return { state, viewer, openFlow, liveWatch };
}

// View toggles shared by the toolbar buttons and the keyboard shortcuts.
function viewerActions(viewer, refresh) {
  const toggle = (change) => () => {
    change();
    refresh();
  };
  return {
    toggleProjection: toggle(() => viewer.setProjection(!viewer.isOrthographic())),
    toggleGrid: toggle(() => viewer.setShowGrid(!viewer.showGrid)),
    toggleAxes: toggle(() => viewer.setShowAxes(!viewer.showAxes)),
    toggleBBox: toggle(() => viewer.setShowBBox(!viewer.showBBox)),
    toggleAutoRotate: toggle(() => viewer.setAutoRotate(!viewer.autoRotate)),
    toggleFly: () => viewer.setFlyMode(!viewer.isFlyMode()),
    focusSelection: () => viewer.fitToView(true),
  };
}

function wireControls({ state, viewer, openFlow, liveWatch, refresh, actions }) {
  const on = (id, handler) => byId(id).addEventListener('click', handler);
  on('btn-open', () => openFlow.openCommand(false));
  on('btn-new-tab', () => openFlow.openCommand(true));
  on('welcome-open-btn', () => openFlow.openCommand(false));
  on('welcome-demo-btn', () => openFlow.openDemonstration(false));
  on('btn-live-watch', () => liveWatch.toggle());
  on('btn-proj', actions.toggleProjection);
  on('btn-upaxis', () => {
    const axis = viewer.getUpAxis() === 'z' ? 'y' : 'z';
    viewer.setUpAxis(axis);
    const tab = activeTab(state);
    if (tab) tab.upAxis = axis;
    refresh();
  });
  on('btn-fit', actions.focusSelection);
  on('btn-grid', actions.toggleGrid);
  on('btn-axes', actions.toggleAxes);
  on('btn-rotate', actions.toggleAutoRotate);
  on('btn-fly', actions.toggleFly);
  on('btn-theme-toggle', () => toggleTheme({ selectEnvironment: (name) => viewer.setEnvPreset(name) }));
  for (const button of document.querySelectorAll('#cad-quality-switcher [data-quality]')) {
    button.addEventListener('click', () => openFlow.changeCadQuality(button.dataset.quality));
  }
  for (const button of document.querySelectorAll('#viewcube-mount [data-view]')) {
    button.addEventListener('click', () => viewer.setPresetView(button.dataset.view));
  }
}

function syncToolbar(state, viewer, openFlow) {
  const ortho = viewer.isOrthographic();
  byId('btn-proj').textContent = ortho ? 'Орто' : 'Персп';
  byId('btn-proj').classList.toggle('active', ortho);
  const zUp = viewer.getUpAxis() === 'z';
  byId('btn-upaxis').textContent = zUp ? 'Z-Up' : 'Y-Up';
  byId('btn-upaxis').classList.toggle('active', zUp);
  byId('btn-grid').classList.toggle('active', Boolean(viewer.showGrid));
  byId('hud-grid-step').classList.toggle('hidden', !viewer.showGrid);
  byId('btn-axes').classList.toggle('active', Boolean(viewer.showAxes));
  byId('btn-rotate').classList.toggle('active', Boolean(viewer.autoRotate));
  byId('btn-fly').classList.toggle('active', viewer.isFlyMode());
  const watchButton = byId('btn-live-watch');
  watchButton.classList.toggle('hidden', !(host.isHostPresent() && state.currentPath));
  watchButton.classList.toggle('watching', state.liveWatch);
  watchButton.classList.toggle('active', state.liveWatch);
  byId('cad-quality-card').classList.toggle('hidden', !state.isCadSolid);
  for (const button of document.querySelectorAll('#cad-quality-switcher [data-quality]')) {
    button.classList.toggle('active', button.dataset.quality === state.cadQuality);
  }
  renderTabBar(state, { badgeOf, onActivate: (id) => openFlow.activateTab(id), onClose: (id) => openFlow.closeTab(id) });
  const modeHints = viewer.isFlyMode()
    ? ['Полёт камеры: W/A/S/D + Q/E — движение, ЛКМ — обзор, Shift — 3× (V / Esc — Орбита)']
    : [];
  renderViewportHints({ modelLoaded: state.modelLoaded, loaderName: state.loaderName, modeHints, warnings: state.warnings });
}
