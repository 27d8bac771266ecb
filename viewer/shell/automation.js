// The automation objects a script in the document can drive the interface with. Only
// operations whose feature exists are published; every registered command is reachable
// through `listCommands` and `runCommand`.
import { controlIdsOf } from './command-controls.js';
import { exportGLB, exportSTL } from '../export/model-export.js';
import { inspectGlb, stlBounds } from '../export/export-inspection.js';
import { sectionText } from './section-commands.js';
import { activeTab } from './app-state.js';

/** app: { state, viewer, openFlow, liveWatch, commands (the command registry), analyses, projects, shadingSwitch } */
export function publishAutomation(app) {
  const { state, viewer, openFlow, liveWatch, commands, analyses, projects, shadingSwitch } = app;
  const tabAt = (i) => state.tabs[Number(i)] ?? null;

  const section = (format) => {
    const result = sectionText(viewer, format, activeTab(state)?.stem || 'model');
    if (!result) throw new Error('No active clip plane');
    return result;
  };

  const v4 = {
    getDeviationReport: () => analyses.getDeviationReport(),
    exportSectionDXFText: () => {
      const { text, polylines, segments } = section('dxf');
      return { text, polylines, segments };
    },
    exportSectionSVGText: () => {
      const { text, polylines } = section('svg');
      return { text, polylines };
    },
    getAnnotationsCount: () => viewer.getAnnotations().length,
    detectFeatureAtScreenRatio: (rx, ry) => {
      const rect = viewer.renderer.domElement.getBoundingClientRect();
      return viewer.detectFeatureAtClientPoint(rect.left + Number(rx) * rect.width, rect.top + Number(ry) * rect.height);
    },
    openPath: (path, newTab = false) => openFlow.openPath(path, { newTab: Boolean(newTab) }),
    exportSTLSize: async () => (await exportSTL(viewer)).byteLength,
    hasActiveUV: () => {
      let found = false;
      viewer.getLoadedRoot()?.traverse((o) => {
        if (o.isMesh && o.geometry?.getAttribute?.('uv')) found = true;
      });
      return found;
    },
  };

  const v5 = {
    listCommands: () => commands.list().map((c) => ({ ...c, controls: controlIdsOf(document, c.id) })),
    runCommand: async (id, ...args) => {
      if (!commands.has(id)) throw new Error(`Unknown command: ${id}`);
      if (!commands.isEnabled(id, ...args)) throw new Error(`Command is disabled: ${id}`);
      return commands.run(id, ...args);
    },
    getCameraState: () => viewer.getCameraState(),
    /** Frames the viewer has drawn so far (it draws only when something changed). */
    getRenderCount: () => viewer.renderCount,
    setCameraPosition: (position, target) => viewer.restoreCameraState({ position, target, isOrtho: false, orthoZoom: 1 }),
    activateTabIndex: (i) => {
      const tab = tabAt(i);
      if (tab) openFlow.activateTab(tab.id);
      return Boolean(tab);
    },
    closeTabIndex: (i) => {
      const tab = tabAt(i);
      if (tab) openFlow.closeTab(tab.id);
      return state.tabs.length;
    },
    getOpenTabsCount: () => state.tabs.length,
    getShadingMode: () => ({ ui: shadingSwitch.uiMode(), engine: viewer.getShadingMode() }),
    setShadingMode: async (mode) => {
      await commands.run('shading.mode', String(mode));
      return { ui: shadingSwitch.uiMode(), engine: viewer.getShadingMode() };
    },
    setLiveWatch: async (on) => {
      await liveWatch.setLiveWatch(Boolean(on), { announce: false });
      return state.liveWatch;
    },
    isLiveWatchEnabled: () => state.liveWatch,
    isFlyMode: () => viewer.isFlyMode(),
    getMeasurements: () => viewer.getMeasurements(),
    getAnnotations: () => viewer.getAnnotations(),
    getClippingState: () => viewer.getClippingState(),
    getStats: () => (viewer.currentStats ? structuredClone(viewer.currentStats) : null),
    /** The level-of-detail flow at `ratio`; the statistics shown afterwards, or null. */
    applyLod: async (ratio) => {
      const stats = await commands.run('model.lod', ratio);
      return stats ? structuredClone(stats) : null;
    },
    getPimbrookPaths: () => ({ ...state.suite }),
    getActiveRootState: () => {
      const transform = viewer.getUserTransformState();
      return {
        hasLoadedModel: state.modelLoaded,
        currentFilePath: state.currentPath,
        userScale: transform.userScale,
        userRotQuat: transform.userRotQuat,
        pivotPreset: transform.pivotPreset,
        showPivotGizmo: viewer.getShowPivotGizmo(),
        liveWatchEnabled: state.liveWatch,
      };
    },
    getScaleRefWorldX: () => viewer.getScaleRefWorldX(),
    mirrorModel: (axis) => commands.run('transform.mirror', axis),
    runRepair: () => commands.run('repair.mesh'),
    setPivotPreset: (preset) => commands.run('transform.pivot', preset),
    setPrintBed: (preset) => {
      commands.run('printbed.preset', preset);
      return viewer.getPrintBedStatus();
    },
    getPrintBedStatus: () => viewer.getPrintBedStatus(),
    serializeProjectText: () => projects.serializeText(),
    getExportedStlBounds: async () => stlBounds(await exportSTL(viewer)),
    exportGLBInspect: async () => inspectGlb(await exportGLB(viewer)),
    inspectActiveMeshNormals: () => inspectNormals(viewer.getLoadedRoot()),
    inspectActiveTextures: () => {
      let count = 0;
      let validImages = 0;
      viewer.getLoadedRoot()?.traverse((o) => {
        if (!o.isMesh) return;
        for (const material of Array.isArray(o.material) ? o.material : [o.material]) {
          if (!material?.map) continue;
          count += 1;
          if (material.map.image?.width) validImages += 1;
        }
      });
      return { count, validImages };
    },
  };

  Object.assign(globalThis, { __v4Api: v4, __v5Api: v5 });
}

// Over the visible meshes: vertices, normals longer than 0.5, and vertices whose rounded
// position was seen before with nearly the same normal (a smooth-shading check).
function inspectNormals(root) {
  let totalVerts = 0;
  let nonZeroNormals = 0;
  let sharedSmoothDiffs = 0;
  const seen = new Map();
  root?.updateMatrixWorld(true);
  root?.traverseVisible((o) => {
    const position = o.isMesh ? o.geometry?.getAttribute('position') : null;
    const normal = o.geometry?.getAttribute?.('normal');
    if (!position) return;
    for (let i = 0; i < position.count; i++) {
      totalVerts += 1;
      if (!normal) continue;
      const nx = normal.getX(i), ny = normal.getY(i), nz = normal.getZ(i);
      if (Math.hypot(nx, ny, nz) > 0.5) nonZeroNormals += 1;
      const key = `${Math.round(position.getX(i) * 100)},${Math.round(position.getY(i) * 100)},${Math.round(position.getZ(i) * 100)}`;
      const previous = seen.get(key);
      if (previous && previous[0] * nx + previous[1] * ny + previous[2] * nz > 0.999) sharedSmoothDiffs += 1;
      else if (!previous) seen.set(key, [nx, ny, nz]);
    }
  });
  return { totalVerts, nonZeroNormals, sharedSmoothDiffs };
}
