// Showing, re-placing and clearing the model, with the bookkeeping that lets a tab's root be
// shown again intact. Installed on Viewer.prototype; `this` is the Viewer.
import { placeOnFloor } from './model-placement.js';
import { disposeObjectTree } from './model-disposal.js';
import { normalizeUserTransform, readStoredUserTransform, storeUserTransform } from './view-state.js';
import { computeModelStats } from '../analysis/model-stats.js';
import { requestAreaVolume } from '../analysis/stats-client.js';

// Shading modes that belong to one model's analysis and never carry over to the next model.
const ANALYSIS_SHADING_MODES = new Set(['deviation', 'skin-weights', 'thickness']);
const MIN_EXTENT = 0.001;

function disposeAll(resources) {
  for (const resource of resources) resource.dispose();
  resources.clear();
}

export const modelLifecycleMethods = {
  getLoadedRoot() {
    return this.loadedRoot;
  },

  getOriginalMaterials() {
    return this.originalMaterials;
  },

  /** The G-code layer controller the toolpath loader stores on its root, or null. */
  getGCodeController() {
    return this.loadedRoot?.userData.__gcodeController ?? null;
  },

  getUpAxis() {
    return this.upAxis;
  },

  /**
   * Shows `root` standing on the floor, framed at once. Setting the root that is already shown
   * again keeps it intact whatever `disposePrevious` says.
   */
  setModel(root, clips = [], { upAxis = 'y', isCadSolid = false, disposePrevious = true } = {}) {
    if (!root?.isObject3D) throw new TypeError('Модель для показа не задана: нужен корневой объект сцены.');
    this.clearModel(disposePrevious && root !== this.loadedRoot);
    this.loadedRoot = root;
    this.upAxis = upAxis === 'z' ? 'z' : 'y';
    this.modelPivot.rotation.set(0, 0, 0);
    this.modelPivot.updateMatrixWorld();
    const stored = readStoredUserTransform(root.userData);
    this.userScale = stored.userScale;
    this.userRotQuat.fromArray(stored.userRotQuat);
    this.pivotPreset = stored.pivotPreset;

    let texturedMaterials = 0;
    root.traverse((object) => {
      if (!object.isMesh) return;
      this.originalMaterials.set(object, object.material);
      this.originalGeometries.set(object, object.geometry);
      const materials = Array.isArray(object.material) ? object.material : [object.material];
      for (const material of materials) if (material?.map) texturedMaterials++;
    });
    this.modelHasTextures = texturedMaterials > 0;

    this.modelPivot.add(root);
    this.placeModel();
    this.rebalanceEnvironment();
    this.showEdges = !!isCadSolid;
    if (ANALYSIS_SHADING_MODES.has(this.shadingMode)) this.shadingMode = 'pbr';
    this.animationClips = Array.isArray(clips) ? clips : [];
    this.fitToView(false);
    this.publishStats();
    return { stats: this.currentStats, tree: null };
  },

  publishStats() {
    this.callbacks.onStatsChange?.(this.currentStats);
  },

  /**
   * Recomputes the statistics of the shown model. Area and volume of a large model arrive
   * later from the stats worker and are merged only into the very record that asked for them,
   * so a reply that a newer placement or another model overtook is dropped; a failed request
   * still ends the computing state.
   */
  refreshStats() {
    const root = this.loadedRoot;
    const stats = computeModelStats(root);
    this.currentStats = stats;
    if (!stats.statsComputing) return stats;
    const merge = (areaVolume) => {
      if (this.loadedRoot !== root || this.currentStats !== stats) return;
      this.currentStats = { ...stats, ...areaVolume, statsComputing: false };
      this.publishStats();
    };
    requestAreaVolume(root).then(
      ({ surfaceArea, volume }) => merge({ surfaceArea, volume }),
      () => merge({}),
    );
    return stats;
  },

  /** Stands the shown model on the floor and fits the studio (floor, shadows, lights) to it. */
  placeModel() {
    const root = this.loadedRoot;
    placeOnFloor(root, { upAxis: this.upAxis, userRotQuat: this.userRotQuat, userScale: this.userScale }, this.currentBBox);
    this.rawFileOriginWorld.copy(root.position);
    const stats = this.refreshStats();
    // A model without geometry keeps the empty box, so framing falls back to the default size.
    if (!this.currentBBox.isEmpty()) {
      this.currentBBox.min.fromArray(stats.min);
      this.currentBBox.max.fromArray(stats.max);
    }
    this.baseBBox.copy(this.currentBBox);
    const extent = Math.max(this.sceneSize(0), MIN_EXTENT);
    this.layoutStudioFloor(extent);
    this.aimStudioLights(extent);
    this.updateBBoxOutline();
  },

  setUpAxis(axis) {
    const upAxis = axis === 'z' ? 'z' : 'y';
    if (upAxis === this.upAxis) return;
    this.upAxis = upAxis;
    if (!this.loadedRoot) return;
    this.placeModel();
    this.fitToView(true);
    this.publishStats();
  },

  getUserTransformState() {
    return { userScale: this.userScale, userRotQuat: this.userRotQuat.toArray(), pivotPreset: this.pivotPreset };
  },

  /** Applies a stored user transform to the shown model and keeps it on the root; the camera stays. */
  applyUserTransformState(scale, rotation, pivotPreset) {
    if (!this.loadedRoot) return;
    const state = normalizeUserTransform(scale, rotation, pivotPreset);
    this.userScale = state.userScale;
    this.userRotQuat.fromArray(state.userRotQuat);
    this.pivotPreset = state.pivotPreset;
    storeUserTransform(this.loadedRoot.userData, state);
    this.placeModel();
    this.publishStats();
  },

  /** Takes the shown model out of the scene; with `dispose` its GPU resources are freed too. */
  clearModel(dispose = true) {
    const root = this.loadedRoot;
    this.selectedUuid = null;
    this.pivotPreset = 'original';
    this.rawFileOriginWorld.set(0, 0, 0);
    this.activePivotWorld.set(0, 0, 0);
    this.userScale = 1;
    this.userRotQuat.identity();
    this.animationClips = [];
    if (root) {
      for (const [mesh, material] of this.originalMaterials) mesh.material = material;
      for (const [mesh, geometry] of this.originalGeometries) mesh.geometry = geometry;
    }
    disposeAll(this.simplifiedGeometries);
    this.currentLodRatio = 1;
    if (dispose || !root) {
      disposeAll(this.ownedTransformedGeometries);
      disposeAll(this.tempBakedMaterials);
    }
    disposeAll(this.tempChannelMaterials);
    if (root) {
      root.removeFromParent();
      if (dispose) disposeObjectTree(root, this.sharedMaterials, this.baseGeoMap.values());
    }
    this.loadedRoot = null;
    this.baseGeoMap.clear();
    this.originalMaterials.clear();
    this.originalGeometries.clear();
    this.modelHasTextures = false;
    this.currentStats = null;
    this.currentBBox.makeEmpty();
    this.baseBBox.makeEmpty();
    this.updateBBoxOutline();
    this.updateContactShadowVisibility();
  },

  /** Frees a model tree that is not shown (a closed tab, the halves of a split). */
  disposeDetachedGroup(root) {
    if (!root?.isObject3D || root === this.loadedRoot) return;
    root.removeFromParent();
    disposeObjectTree(root, this.sharedMaterials);
  },
};
