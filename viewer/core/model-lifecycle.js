// The shown model: taking a root in, standing it on the floor, its user transform and statistics,
// the reduced geometries of a level of detail shown in place of the recorded full ones, and
// taking it out again with the bookkeeping that lets a tab's root be shown again intact.
import { Box3, Quaternion, Vector3 } from 'three';
import { placeOnFloor } from './model-placement.js';
import { pivotPoint } from './pivot-point.js';
import { disposeObjectTree } from './model-disposal.js';
import { normalizeUserTransform, readStoredUserTransform, storeUserTransform } from './view-state.js';

const DEFAULT_SCENE_SIZE = 10;
const SKIN_ATTRIBUTES = ['skinIndex', 'skinWeight'];

/** Whether a geometry edit may replace the mesh's geometry: not skinned, no skin or morph data. */
export function isEditableMesh(mesh, geometry = mesh.geometry) {
  if (!mesh.isMesh || mesh.isSkinnedMesh || !geometry?.getAttribute?.('position')) return false;
  if (SKIN_ATTRIBUTES.some((name) => geometry.getAttribute(name))) return false;
  return !Object.values(geometry.morphAttributes ?? {}).some((list) => list?.length > 0);
}

function disposeAll(resources) {
  for (const resource of resources) resource.dispose();
  resources.clear();
}

/**
 * @typedef {object} ModelStatistics the statistics service the application gives the Viewer
 * @property {(root: import('three').Object3D) => object} compute the `ModelStats` record, at once;
 *   `statsComputing` says whether area and volume are still to come
 * @property {(root: import('three').Object3D) => Promise<{ surfaceArea: number, volume: number }>}
 *   requestAreaVolume area and volume computed in the background
 */

export class ModelLifecycle {
  /**
   * @param {object} context
   * @param {import('three').Group} context.modelPivot the group the root is shown under
   * @param {Set<import('three').Material>} context.sharedMaterials materials a model never disposes
   * @param {ModelStatistics | null} context.statistics without it there is no statistics record
   * @param {() => void} context.placed called after every placement on the floor
   * @param {() => void} [context.beforePlace] called before every placement (exploded parts go back)
   * @param {(name: string, payload: unknown) => void} context.emit
   */
  constructor({ modelPivot, sharedMaterials, statistics, placed, beforePlace = () => {}, emit }) {
    this.modelPivot = modelPivot;
    this.sharedMaterials = sharedMaterials;
    this.statistics = statistics;
    this.placed = placed;
    this.beforePlace = beforePlace;
    this.emit = emit;
    this.loadedRoot = null;
    this.animationClips = [];
    this.originalMaterials = new Map();
    this.originalGeometries = new Map();
    this.baseGeoMap = new Map();
    this.ownedTransformedGeometries = new Set();
    this.simplifiedGeometries = new Set();
    this.currentLodRatio = 1;
    this.tempBakedMaterials = new Set();
    this.tempChannelMaterials = new Set();
    this.currentStats = null;
    this.currentBBox = new Box3();
    this.baseBBox = new Box3();
    this.upAxis = 'y';
    this.userScale = 1;
    this.userRotQuat = new Quaternion();
    this.pivotPreset = 'original';
    this.rawFileOriginWorld = new Vector3();
    this.activePivotWorld = new Vector3();
    this.modelHasTextures = false;
  }

  /** The shown model's world box (empty for a model without geometry), or null without a model. */
  box() {
    return this.loadedRoot ? this.currentBBox : null;
  }

  /** Model diagonal, or `fallback` when no model (or an empty one) is shown. */
  sceneSize(fallback = DEFAULT_SCENE_SIZE) {
    if (!this.loadedRoot || this.currentBBox.isEmpty()) return fallback;
    return this.currentBBox.min.distanceTo(this.currentBBox.max);
  }

  /** Takes `root` in (the previous model is already cleared) and stands it on the floor. */
  show(root, clips, upAxis) {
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
    this.place();
    this.animationClips = Array.isArray(clips) ? clips : [];
  }

  publishStats() {
    this.emit('stats', this.currentStats);
  }

  /**
   * Recomputes the statistics of the shown model. Area and volume of a large model arrive
   * later from the statistics service and are merged only into the very record that asked for
   * them, so a reply that a newer placement or another model overtook is dropped; a failed
   * request still ends the computing state.
   */
  refreshStats() {
    if (!this.statistics) {
      this.currentStats = null;
      return null;
    }
    const root = this.loadedRoot;
    const stats = this.statistics.compute(root);
    this.currentStats = stats;
    if (!stats.statsComputing) return stats;
    const merge = (areaVolume) => {
      if (this.loadedRoot !== root || this.currentStats !== stats) return;
      this.currentStats = { ...stats, ...areaVolume, statsComputing: false };
      this.publishStats();
    };
    this.statistics.requestAreaVolume(root).then(
      ({ surfaceArea, volume }) => merge({ surfaceArea, volume }),
      () => merge({}),
    );
    return stats;
  }

  /** Stands the shown model on the floor; its box comes from the statistics when there are any. */
  place() {
    const root = this.loadedRoot;
    this.beforePlace();
    placeOnFloor(root, { upAxis: this.upAxis, userRotQuat: this.userRotQuat, userScale: this.userScale }, this.currentBBox);
    this.rawFileOriginWorld.copy(root.position);
    this.statsAndBox();
  }

  // Statistics anew, the box from them, and what follows every placement.
  statsAndBox() {
    const stats = this.refreshStats();
    // A model without geometry keeps the empty box, so framing falls back to the default size.
    if (stats && !this.currentBBox.isEmpty()) {
      this.currentBBox.min.fromArray(stats.min);
      this.currentBBox.max.fromArray(stats.max);
    }
    this.baseBBox.copy(this.currentBBox);
    this.placed();
  }

  /** After the meshes' geometries changed in place: the model stays where it stands. */
  geometryChanged() {
    if (!this.loadedRoot) return;
    this.beforePlace();
    this.currentBBox.setFromObject(this.loadedRoot);
    this.statsAndBox();
  }

  /** The meshes whose recorded geometry may be edited, visible or not, in traversal order. */
  editableMeshes() {
    return [...this.originalGeometries].filter(([mesh, geometry]) => isEditableMesh(mesh, geometry)).map(([mesh]) => mesh);
  }

  /** Every mesh shows its recorded geometry again and the reduced ones are freed; true when any was shown. */
  restoreFullResolution() {
    const wasReduced = this.simplifiedGeometries.size > 0 || this.currentLodRatio !== 1;
    for (const [mesh, geometry] of this.originalGeometries) mesh.geometry = geometry;
    disposeAll(this.simplifiedGeometries);
    this.currentLodRatio = 1;
    return wasReduced;
  }

  /** Shows `reduced` ([{ mesh, geometry }]) at `ratio` in place of any previous level. */
  showReduced(reduced, ratio) {
    this.restoreFullResolution();
    for (const { mesh, geometry } of reduced) {
      mesh.geometry = geometry;
      this.simplifiedGeometries.add(geometry);
    }
    this.currentLodRatio = ratio;
  }

  /** Changes the up axis; true when the shown model was placed again (it needs framing). */
  setUpAxis(axis) {
    const upAxis = axis === 'z' ? 'z' : 'y';
    if (upAxis === this.upAxis) return false;
    this.upAxis = upAxis;
    if (!this.loadedRoot) return false;
    this.place();
    return true;
  }

  /** The current pivot point in world space (the origin of exported files). */
  activePivot() {
    return pivotPoint(this.pivotPreset, this.rawFileOriginWorld, this.loadedRoot ? this.currentBBox : null, this.activePivotWorld);
  }

  getUserTransformState() {
    return { userScale: this.userScale, userRotQuat: this.userRotQuat.toArray(), pivotPreset: this.pivotPreset };
  }

  /** Applies a stored user transform to the shown model and keeps it on the root; the camera stays. */
  applyUserTransformState(scale, rotation, pivotPreset) {
    if (!this.loadedRoot) return;
    const state = normalizeUserTransform(scale, rotation, pivotPreset);
    this.userScale = state.userScale;
    this.userRotQuat.fromArray(state.userRotQuat);
    this.pivotPreset = state.pivotPreset;
    storeUserTransform(this.loadedRoot.userData, state);
    this.place();
    this.publishStats();
  }

  /**
   * Changes the stored user scale and rotation (and pivot preset) of the shown model and keeps
   * them on its root; the caller places the model again. Unset fields stay as they are.
   */
  setUserTransform({ userScale = this.userScale, userRotQuat = this.userRotQuat.toArray(), pivotPreset = this.pivotPreset }) {
    if (!this.loadedRoot) return;
    const state = normalizeUserTransform(userScale, userRotQuat, pivotPreset);
    this.userScale = state.userScale;
    this.userRotQuat.fromArray(state.userRotQuat);
    this.pivotPreset = state.pivotPreset;
    storeUserTransform(this.loadedRoot.userData, state);
  }

  /**
   * Gives an object an edited geometry the viewer owns: the loaded one is kept for the reset,
   * the new one becomes the object's own, and a previous viewer-made copy is freed unless
   * `keepPrevious` (an undo holds it; it hands it back or gives it to `releaseGeometry`).
   */
  replaceGeometry(object, geometry, { keepPrevious = false } = {}) {
    const previous = object.geometry;
    if (!this.baseGeoMap.has(object)) this.baseGeoMap.set(object, previous);
    const base = this.baseGeoMap.get(object);
    object.geometry = geometry;
    this.originalGeometries.set(object, geometry);
    if (geometry !== base) this.ownedTransformedGeometries.add(geometry);
    if (!keepPrevious) this.releaseGeometry(object, previous);
  }

  /** Frees a viewer-made geometry of `object` that it no longer shows; others are left alone. */
  releaseGeometry(object, geometry) {
    if (geometry === object.geometry || geometry === this.baseGeoMap.get(object)) return;
    if (this.ownedTransformedGeometries.delete(geometry)) geometry.dispose();
  }

  /** Every edited object gets its loaded geometry back; the edited copies are freed. */
  restoreLoadedGeometries() {
    for (const [object, base] of this.baseGeoMap) {
      const edited = object.geometry;
      if (edited === base) continue;
      object.geometry = base;
      this.originalGeometries.set(object, base);
      this.ownedTransformedGeometries.delete(edited);
      edited.dispose();
    }
    this.baseGeoMap.clear();
  }

  /** The model box follows exploded parts; null goes back to the box with explode at 0. */
  setExplodedBox(box) {
    if (box && !box.isEmpty()) this.currentBBox.copy(box);
    else this.currentBBox.copy(this.baseBBox);
  }

  /** Takes the shown model out of the scene; with `dispose` its GPU resources are freed too. */
  clear(dispose = true) {
    const root = this.loadedRoot;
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
  }

  /** Frees a model tree that is not shown (a closed tab, the halves of a split). */
  disposeDetachedGroup(root) {
    if (!root?.isObject3D || root === this.loadedRoot) return;
    root.removeFromParent();
    disposeObjectTree(root, this.sharedMaterials);
  }
}
