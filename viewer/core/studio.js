// The photo studio of the Viewer: presets, lights, environment, floor helpers and the model's
// bounding-box outline. Installed on Viewer.prototype; `this` is the Viewer.
import { Box3Helper, PMREMGenerator } from 'three';
import { InfiniteGrid } from './infinite-grid.js';
import { StudioFloor } from './studio-floor.js';
import { aimLightRig, applyLightLevels, createStudioLights } from './studio-lights.js';
import { balancedEnvironmentIntensity, createRoomEnvironment, loadHdriEnvironment } from './studio-environment.js';
import { DEFAULT_STUDIO_PRESET, STUDIO_PRESETS, isStudioPreset } from './studio-presets.js';

const BBOX_OUTLINE_COLOR = 0xF59E0B;
const MIN_RIG_EXTENT = 0.01;

export const studioMethods = {
  /** Environment, lights, grid and floor helpers; the floor and preset are applied afterwards. */
  createStudio() {
    this.envPreset = DEFAULT_STUDIO_PRESET;
    this.lightAngle = 38;
    this.lightIntensityScale = 1;
    this.pmremGenerator = new PMREMGenerator(this.renderer);
    this.defaultEnvRT = createRoomEnvironment(this.pmremGenerator);
    this.customEnvRT = null;
    this.scene.environment = this.defaultEnvRT.texture;
    this.lights = createStudioLights();
    const { hemisphere, key, fill, rim } = this.lights;
    this.scene.add(hemisphere, key, fill, rim);
    this.infiniteGrid = new InfiniteGrid();
    this.studioFloor = new StudioFloor(this.document);
    this.bboxOutline = null;
  },

  /** Grid, axes, shadow catcher and contact shadow sized for extent `e`. */
  layoutStudioFloor(e) {
    const size = this.loadedRoot && !this.currentBBox.isEmpty() ? this.currentBBox.getSize(this.scratchSize) : null;
    this.infiniteGrid.setExtent(e);
    this.infiniteGrid.mesh.visible = this.showGrid;
    const axes = this.studioFloor.layout(e, size?.x ?? null, size?.z ?? null);
    axes.visible = this.showAxes;
    this.helpersGroup.add(axes);
    this.studioFloor.shadowCatcher.visible = this.showShadows;
    this.updateContactShadowVisibility();
  },

  aimStudioLights(e) {
    const box = this.currentBBox;
    const centerY = this.loadedRoot && !box.isEmpty() ? (box.min.y + box.max.y) / 2 : 0;
    aimLightRig(this.lights, e, this.lightAngle, centerY);
  },

  setEnvPreset(id) {
    if (!isStudioPreset(id)) return;
    const preset = STUDIO_PRESETS[id];
    this.envPreset = id;
    this.container.style.background = preset.bgCss;
    applyLightLevels(this.lights, preset, this.lightIntensityScale);
    this.rebalanceEnvironment();
    this.infiniteGrid.setTheme(preset.gridMinor, preset.gridMajor, preset.isLight);
    this.viewCube.setLightTheme(preset.isLight);
  },

  /** Built-in environment intensity for the preset, the model's textures and the light scale. */
  rebalanceEnvironment() {
    if (this.customEnvRT) return;
    this.scene.environmentIntensity = balancedEnvironmentIntensity(
      STUDIO_PRESETS[this.envPreset].environment, this.modelHasTextures, this.lightIntensityScale,
    );
  },

  setLightAngle(degrees) {
    if (!Number.isFinite(degrees)) return;
    this.lightAngle = degrees;
    this.aimStudioLights(Math.max(this.sceneSize(), MIN_RIG_EXTENT));
  },

  setLightIntensity(scale) {
    if (!Number.isFinite(scale) || scale < 0) return;
    this.lightIntensityScale = scale;
    applyLightLevels(this.lights, STUDIO_PRESETS[this.envPreset], scale);
    if (this.customEnvRT) this.scene.environmentIntensity = scale;
    else this.rebalanceEnvironment();
  },

  setExposure(value) {
    if (Number.isFinite(value) && value > 0) this.renderer.toneMappingExposure = value;
  },

  /** Replaces the environment by an HDRI; a file that cannot be read leaves the current one. */
  async loadCustomHDRI(url, extension) {
    const target = await loadHdriEnvironment(this.pmremGenerator, url, extension);
    if (this.disposed) {
      target.dispose();
      return;
    }
    this.customEnvRT?.dispose();
    this.customEnvRT = target;
    this.scene.environment = target.texture;
    this.scene.environmentIntensity = this.lightIntensityScale;
  },

  resetStudioHDRI() {
    if (this.customEnvRT) {
      this.customEnvRT.dispose();
      this.customEnvRT = null;
    }
    this.scene.environment = this.defaultEnvRT.texture;
    this.rebalanceEnvironment();
  },

  setShowGrid(on) {
    this.showGrid = !!on;
    this.infiniteGrid.mesh.visible = this.showGrid;
  },

  setShowAxes(on) {
    this.showAxes = !!on;
    if (this.studioFloor.axes) this.studioFloor.axes.visible = this.showAxes;
  },

  setShowBBox(on) {
    this.showBBox = !!on;
    this.updateBBoxOutline();
  },

  /** Rebuilds the outline of the model box; there is none without a model or with an empty box. */
  updateBBoxOutline() {
    this.removeBBoxOutline();
    if (!this.showBBox || !this.loadedRoot || this.currentBBox.isEmpty()) return;
    this.bboxOutline = new Box3Helper(this.currentBBox.clone(), BBOX_OUTLINE_COLOR);
    this.bboxOutline.userData.__viewerHelper = true;
    this.helpersGroup.add(this.bboxOutline);
  },

  removeBBoxOutline() {
    if (!this.bboxOutline) return;
    this.bboxOutline.removeFromParent();
    this.bboxOutline.dispose();
    this.bboxOutline = null;
  },

  setShowShadows(on) {
    this.showShadows = !!on;
    this.lights.key.castShadow = this.showShadows;
    this.studioFloor.shadowCatcher.visible = this.showShadows;
  },

  setContactShadowEnabled(on) {
    this.contactShadowEnabled = !!on;
    this.updateContactShadowVisibility();
  },

  getContactShadowEnabled() {
    return this.contactShadowEnabled;
  },

  updateContactShadowVisibility() {
    this.studioFloor.contactShadow.visible = this.contactShadowEnabled && !!this.loadedRoot;
  },

  disposeStudio() {
    this.removeBBoxOutline();
    this.infiniteGrid.dispose();
    this.studioFloor.dispose();
    for (const light of Object.values(this.lights)) light.dispose();
    this.customEnvRT?.dispose();
    this.defaultEnvRT.dispose();
    this.pmremGenerator.dispose();
  },
};
