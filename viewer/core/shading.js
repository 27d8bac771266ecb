// The shading state of the Viewer and its application to the shown model: the mode the meshes
// are shown in, the matcap, double-sided display, the overlays (CAD edges, wire, ink outline)
// and the heatmap swaps. The mode has this one owner; everything else reads it through
// `getShadingMode`.
import { createChannelMaterial, CHANNEL_MODES } from './channel-materials.js';
import { HEATMAP_MODES, HeatmapSwaps } from './heatmap-swaps.js';
import { createMatcapTexture, DEFAULT_MATCAP_ID } from './matcap.js';
import { applyThemeColours, createShadingMaterials, sideFor, sidedMaterials } from './shading-materials.js';
import { ShadingOverlays } from './shading-overlays.js';

/** Every shading mode, in the order the shading selector lists them. */
export const SHADING_MODES = Object.freeze([
  'pbr', 'clay', 'solid-wire', 'wireframe', 'xray', 'normals', 'zebra', 'overhang',
  'thickness', 'deviation', 'skin-weights', 'uv-checker',
  'chan-albedo', 'chan-roughness', 'chan-metalness', 'chan-normal',
]);

/** Modes whose frame gets the ambient-occlusion pass. */
export const OCCLUSION_MODES = Object.freeze(['pbr', 'clay', 'solid-wire']);

// Modes that belong to one model's analysis and never carry over to the next model.
const ANALYSIS_SHADING_MODES = new Set(HEATMAP_MODES);
const MIN_FLOOR_EPS = 0.002;

export class Shading {
  /**
   * @param {object} context
   * @param {object} context.groups edgeOverlayGroup, wireOverlayGroup, toonOutlineGroup
   * @param {() => import('three').Object3D | null} context.root the shown model root
   * @param {() => Map<import('three').Mesh, import('three').Material | import('three').Material[]>} context.ownMaterials
   * @param {Set<import('three').Material>} context.channelMaterials made by channel modes, disposed with the model
   * @param {Set<import('three').Material>} context.sharedMaterials the Viewer's never-disposed materials
   * @param {(geometry: import('three').BufferGeometry, angleDeg: number) => Promise<Float32Array>} context.featureEdges
   * @param {() => void} context.overlaysBuilt an overlay finished building later (a frame is due)
   * @param {() => { diagonal: number, userScale: number }} context.modelSize
   * @param {() => void} context.materialsChanged the new materials must clip (clipping planes)
   * @param {((doubleSided: boolean) => Map | null) | null} context.thicknessHere computes the
   *   wall-thickness result on this thread, for "thickness" shown without one
   */
  constructor({ groups, root = () => null, ownMaterials = () => new Map(), channelMaterials = new Set(),
    sharedMaterials = new Set(), featureEdges, overlaysBuilt = () => {}, modelSize = () => ({ diagonal: 10, userScale: 1 }), materialsChanged = () => {},
    thicknessHere = null } = {}) {
    this.shadingMode = 'pbr';
    this.matcapId = DEFAULT_MATCAP_ID;
    this.showEdges = false;
    this.doubleSided = true;
    this.toonOutlineEnabled = false;
    this.root = root;
    this.ownMaterials = ownMaterials;
    this.channelMaterials = channelMaterials;
    this.modelSize = modelSize;
    this.materialsChanged = materialsChanged;
    this.thicknessHere = thicknessHere;
    this.materials = createShadingMaterials();
    for (const material of Object.values(this.materials)) sharedMaterials.add(material);
    this.overlays = new ShadingOverlays({ groups, materials: this.materials, featureEdges, built: overlaysBuilt });
    this.heatmaps = new HeatmapSwaps();
    // Each own material's side as loaded, kept while double-sided display overrides it.
    this.loadedSides = new Map();
  }

  getShadingMode() {
    return this.shadingMode;
  }

  /** Takes a known mode and applies it; any other text leaves the mode as it is. True when taken. */
  setShadingMode(mode) {
    if (!SHADING_MODES.includes(mode)) return false;
    this.shadingMode = mode;
    this.applyShadingMode();
    return true;
  }

  occlusionApplies() {
    return OCCLUSION_MODES.includes(this.shadingMode);
  }

  /** Re-applies the stored mode to the shown meshes (after any change of them). */
  applyShadingMode() {
    if (!this.root()) return;
    const mode = this.shadingMode;
    for (const material of this.channelMaterials) material.dispose();
    this.channelMaterials.clear();
    this.heatmaps.swapOutAllBut(mode);
    this.restoreOwnMaterials();
    if (HEATMAP_MODES.includes(mode)) {
      if (mode === 'thickness') this.ensureThicknessResult();
      this.heatmaps.swapIn(mode);
    } else {
      const side = sideFor(this.doubleSided);
      for (const [mesh, own] of this.ownMaterials()) {
        const material = this.materialFor(mode, own, side);
        if (material !== own) mesh.material = material;
      }
    }
    this.overlays.syncWire(this.root(), mode === 'solid-wire');
    this.applyDoubleSided();
    this.materialsChanged();
  }

  // "thickness" shown without a result: the map is computed here, on the interface thread; when
  // that is impossible (no kernel, no shown mesh) the model is shown unchanged.
  ensureThicknessResult() {
    if (this.heatmaps.has('thickness') || !this.thicknessHere) return;
    let result = null;
    try {
      result = this.thicknessHere(this.doubleSided);
    } catch (error) {
      console.warn(error);
    }
    if (result) this.heatmaps.set('thickness', result);
  }

  restoreOwnMaterials() {
    for (const [mesh, own] of this.ownMaterials()) mesh.material = own;
  }

  materialFor(mode, own, side) {
    const m = this.materials;
    switch (mode) {
      case 'clay':
        if (!m.matcap.matcap) this.setMatcapPreset(this.matcapId, false);
        return m.matcap;
      case 'xray': return m.xray;
      case 'normals': return m.normal;
      case 'zebra': return m.zebra;
      case 'wireframe': return m.wireOnly;
      case 'overhang': return m.overhang;
      default:
        if (CHANNEL_MODES.includes(mode)) {
          const material = createChannelMaterial(mode, own, side);
          this.channelMaterials.add(material);
          return material;
        }
        return own;
    }
  }

  /**
   * A new model is about to be shown: CAD solids start with their edges drawn, analysis modes
   * fall back to "pbr". Call before the model is placed, and `modelShown` after.
   */
  modelArriving({ isCadSolid }) {
    this.showEdges = Boolean(isCadSolid);
    if (ANALYSIS_SHADING_MODES.has(this.shadingMode)) this.shadingMode = 'pbr';
  }

  /** The new model is placed: its own materials' sides are remembered and the mode applied. */
  modelShown() {
    this.loadedSides.clear();
    for (const own of this.ownMaterials().values()) {
      for (const material of [].concat(own)) if (material) this.loadedSides.set(material, material.side);
    }
    this.applyShadingMode();
  }

  /** The model stands anew (placement, up axis, transform): overlays and heatmaps start over. */
  modelPlaced({ minY = 0 } = {}) {
    const { diagonal } = this.modelSize();
    const u = this.materials.overhang.uniforms;
    u.uMinY.value = minY;
    u.uFloorEps.value = Math.max(0.003 * Math.max(diagonal, 0.001), MIN_FLOOR_EPS);
    if (!this.root()) return;
    const heatmapShown = HEATMAP_MODES.includes(this.shadingMode);
    this.heatmaps.dropAll();
    if (heatmapShown) this.applyShadingMode();
    this.overlays.drop();
    this.syncOverlays();
  }

  /** Builds or hides every overlay for the current flags. */
  syncOverlays() {
    const root = this.root();
    this.overlays.setEdgesShown(root, this.showEdges);
    this.overlays.syncWire(root, this.shadingMode === 'solid-wire');
    this.overlays.rebuildOutline(root, this.toonOutlineEnabled, this.modelSize());
  }

  /** The model is taken away: swaps undone, overlays gone, every own material's side back. */
  modelCleared() {
    this.heatmaps.dropAll();
    this.overlays.clear();
    this.restoreLoadedSides();
    this.loadedSides.clear();
  }

  /**
   * Node visibility changed: overlays follow their meshes, the outline is rebuilt, and the
   * heatmap results (made for the meshes shown before) are dropped; a heatmap mode on is
   * applied again, so "thickness" is recomputed at once.
   */
  visibilityChanged() {
    const heatmapShown = HEATMAP_MODES.includes(this.shadingMode);
    this.heatmaps.dropAll();
    if (heatmapShown) this.applyShadingMode();
    this.overlays.syncVisibility(this.root());
    this.overlays.rebuildOutline(this.root(), this.toonOutlineEnabled, this.modelSize());
  }

  setMatcapPreset(id, switchToClay = true) {
    this.matcapId = String(id);
    this.materials.matcap.matcap = createMatcapTexture(this.matcapId);
    this.materials.matcap.needsUpdate = true;
    if (switchToClay) this.setShadingMode('clay');
  }

  getShowEdges() {
    return this.showEdges;
  }

  setShowEdges(on) {
    this.showEdges = Boolean(on);
    this.overlays.setEdgesShown(this.root(), this.showEdges);
  }

  /** Resolves when the edges of the shown model are built (at once when shown and ready). */
  edgesReady() {
    return Promise.resolve(this.overlays.edgesPending ?? this.overlays.edgesBuilt);
  }

  getToonOutlineEnabled() {
    return this.toonOutlineEnabled;
  }

  setToonOutlineEnabled(on) {
    this.toonOutlineEnabled = Boolean(on);
    this.overlays.rebuildOutline(this.root(), this.toonOutlineEnabled, this.modelSize());
  }

  setDoubleSided(on) {
    this.doubleSided = Boolean(on);
    this.applyDoubleSided();
  }

  /**
   * Double-sided display on: every shading, channel, heatmap and own material shows both
   * sides. Off: the shared materials show their front, and each own material gets back the
   * side it was loaded with (a file that asked for both sides keeps them).
   */
  applyDoubleSided() {
    const side = sideFor(this.doubleSided);
    const set = (material, value) => {
      if (!material || material.side === value) return;
      material.side = value;
      material.needsUpdate = true;
    };
    for (const material of [...sidedMaterials(this.materials), ...this.channelMaterials, ...this.heatmaps.materials()]) set(material, side);
    if (this.doubleSided) {
      for (const material of this.loadedSides.keys()) set(material, side);
    } else {
      this.restoreLoadedSides();
    }
  }

  restoreLoadedSides() {
    for (const [material, side] of this.loadedSides) {
      if (material.side !== side) {
        material.side = side;
        material.needsUpdate = true;
      }
    }
  }

  /** Runs `fn` with every own material on the side it was loaded with (exports use it). */
  withLoadedSides(fn) {
    this.restoreLoadedSides();
    try {
      return fn();
    } finally {
      this.applyDoubleSided();
    }
  }

  /** Studio theme: the wire, edge and outline colours follow it. */
  setTheme(isLight) {
    applyThemeColours(this.materials, isLight ? 'light' : 'dark');
  }

  // Heatmaps.

  /** Stores a heatmap result (Map mesh → { geometry, material }) and shows it if its mode is on. */
  setHeatmapResult(mode, result) {
    this.heatmaps.set(mode, result);
    if (this.shadingMode === mode) this.applyShadingMode();
  }

  hasHeatmapResult(mode) {
    return this.heatmaps.has(mode);
  }

  dropHeatmapResult(mode) {
    this.heatmaps.drop(mode);
    if (this.shadingMode === mode) this.applyShadingMode();
  }

  dispose() {
    this.modelCleared();
  }
}
