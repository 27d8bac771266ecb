// What the Viewer draws on and around the floor besides the model: the adaptive grid with its
// step label, the axes, the shadow catcher, the contact shadow and the model's box outline.
import { Box3Helper, Vector3 } from 'three';
import { InfiniteGrid } from './infinite-grid.js';
import { StudioFloor } from './studio-floor.js';

const BBOX_OUTLINE_COLOR = 0xF59E0B;
const START_EXTENT = 10;

const scratchSize = new Vector3();

export class FloorHelpers {
  /**
   * @param {object} context
   * @param {import('three').Group} context.helpersGroup gets every helper
   * @param {() => import('three').Box3 | null} context.modelBox the shown model's box, or null
   * @param {(name: string, payload: unknown) => void} context.emit
   */
  constructor({ helpersGroup, modelBox, emit }) {
    this.helpersGroup = helpersGroup;
    this.modelBox = modelBox;
    this.emit = emit;
    this.showGrid = true;
    this.showAxes = true;
    this.showBBox = false;
    this.showShadows = true;
    this.contactShadowEnabled = true;
    this.gridStepLabel = '';
    this.infiniteGrid = new InfiniteGrid();
    this.studioFloor = new StudioFloor();
    this.bboxOutline = null;
    helpersGroup.add(this.infiniteGrid.mesh, this.studioFloor.shadowCatcher, this.studioFloor.contactShadow);
    this.layout(START_EXTENT);
  }

  /** Grid, axes, shadow catcher and contact shadow sized for extent `e`. */
  layout(e) {
    const box = this.modelBox();
    const size = box && !box.isEmpty() ? box.getSize(scratchSize) : null;
    this.infiniteGrid.setExtent(e);
    this.infiniteGrid.mesh.visible = this.showGrid;
    const axes = this.studioFloor.layout(e, size?.x ?? null, size?.z ?? null);
    axes.visible = this.showAxes;
    this.helpersGroup.add(axes);
    this.studioFloor.shadowCatcher.visible = this.showShadows;
    this.updateContactShadowVisibility();
  }

  /** The model was taken away: no box outline, no contact shadow. */
  modelCleared() {
    this.updateBBoxOutline();
    this.updateContactShadowVisibility();
  }

  /** Grid colours of a studio preset. */
  setTheme(preset) {
    this.infiniteGrid.setTheme(preset.gridMinor, preset.gridMajor, preset.isLight);
  }

  /** Follows the grid step to the viewing distance; reports the label when its text changes. */
  updateGridStep(viewingDistance, displayUnit, sourceUnit) {
    if (!this.showGrid) return;
    const label = this.infiniteGrid.updateAdaptiveStep(viewingDistance, displayUnit, sourceUnit);
    if (label === this.gridStepLabel) return;
    this.gridStepLabel = label;
    this.emit('grid-step', label);
  }

  setShowGrid(on) {
    this.showGrid = !!on;
    this.infiniteGrid.mesh.visible = this.showGrid;
  }

  setShowAxes(on) {
    this.showAxes = !!on;
    if (this.studioFloor.axes) this.studioFloor.axes.visible = this.showAxes;
  }

  setShowShadows(on) {
    this.showShadows = !!on;
    this.studioFloor.shadowCatcher.visible = this.showShadows;
  }

  setShowBBox(on) {
    this.showBBox = !!on;
    this.updateBBoxOutline();
  }

  /** Rebuilds the outline of the model box; there is none without a model or with an empty box. */
  updateBBoxOutline() {
    this.removeBBoxOutline();
    const box = this.modelBox();
    if (!this.showBBox || !box || box.isEmpty()) return;
    this.bboxOutline = new Box3Helper(box.clone(), BBOX_OUTLINE_COLOR);
    this.bboxOutline.userData.__viewerHelper = true;
    this.helpersGroup.add(this.bboxOutline);
  }

  removeBBoxOutline() {
    if (!this.bboxOutline) return;
    this.bboxOutline.removeFromParent();
    this.bboxOutline.dispose();
    this.bboxOutline = null;
  }

  setContactShadowEnabled(on) {
    this.contactShadowEnabled = !!on;
    this.updateContactShadowVisibility();
  }

  updateContactShadowVisibility() {
    this.studioFloor.contactShadow.visible = this.contactShadowEnabled && !!this.modelBox();
  }

  dispose() {
    this.removeBBoxOutline();
    this.infiniteGrid.dispose();
    this.studioFloor.dispose();
  }
}
