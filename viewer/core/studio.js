// The photo studio of the Viewer: the five presets, the four lights and their rig, exposure and
// the image-based environment (built-in room or a user HDRI).
import { PMREMGenerator } from 'three';
import { aimLightRig, applyLightLevels, createStudioLights } from './studio-lights.js';
import { balancedEnvironmentIntensity, createRoomEnvironment, loadHdriEnvironment } from './studio-environment.js';
import { readRoomLevels } from './room-prefilter.js';
import { DEFAULT_STUDIO_PRESET, STUDIO_PRESETS, isStudioPreset } from './studio-presets.js';

const MIN_RIG_EXTENT = 0.01;

export class Studio {
  /**
   * @param {object} context
   * @param {import('three').Scene} context.scene gets the lights and the environment
   * @param {import('three').WebGLRenderer} context.renderer pre-filters environments, holds the exposure
   * @param {HTMLElement} context.backdrop the element whose CSS background shows through the canvas
   * @param {() => import('three').Box3 | null} context.modelBox the shown model's box, or null
   * @param {(fallback?: number) => number} context.sceneSize the model diagonal, or `fallback`
   * @param {() => boolean} context.modelHasTextures whether the shown model has base-colour maps
   * @param {(preset: object) => void} context.presetApplied recolours what follows the preset
   *   outside the studio (grid, view cube)
   * @param {boolean} [context.software] the renderer draws in software: the room is filtered cheaper
   * @param {Uint16Array | null} [context.storedRoom] in software, the room kept by an earlier
   *   start (see studio-environment.js), uploaded instead of drawn
   */
  constructor({ scene, renderer, backdrop, modelBox, sceneSize, modelHasTextures, presetApplied, software = false, storedRoom = null }) {
    this.scene = scene;
    this.renderer = renderer;
    this.backdrop = backdrop;
    this.modelBox = modelBox;
    this.sceneSize = sceneSize;
    this.modelHasTextures = modelHasTextures;
    this.presetApplied = presetApplied;
    this.disposed = false;
    this.envPreset = DEFAULT_STUDIO_PRESET;
    this.lightAngle = 38;
    this.lightIntensityScale = 1;
    this.pmremGenerator = new PMREMGenerator(renderer);
    const room = createRoomEnvironment(renderer, { software, stored: storedRoom });
    this.defaultEnvRT = room.environment;
    this.roomToKeep = software && room.drawn;
    this.customEnvRT = null;
    scene.environment = this.defaultEnvRT.texture;
    this.lights = createStudioLights();
    const { hemisphere, key, fill, rim } = this.lights;
    scene.add(hemisphere, key, fill, rim);
  }

  /**
   * The texels of the room drawn in software at this start, once (null afterwards, with a GPU,
   * or when the room was uploaded); reading them waits for the GPU.
   */
  takeRoomTexels() {
    if (!this.roomToKeep || this.disposed) return null;
    this.roomToKeep = false;
    return readRoomLevels(this.renderer, this.defaultEnvRT);
  }

  /** Stands the light rig around a model of extent `e`. */
  aimLights(e) {
    const box = this.modelBox();
    const centerY = box && !box.isEmpty() ? (box.min.y + box.max.y) / 2 : 0;
    aimLightRig(this.lights, e, this.lightAngle, centerY);
  }

  setEnvPreset(id) {
    if (!isStudioPreset(id)) return;
    const preset = STUDIO_PRESETS[id];
    this.envPreset = id;
    this.backdrop.style.background = preset.bgCss;
    applyLightLevels(this.lights, preset, this.lightIntensityScale);
    this.rebalanceEnvironment();
    this.presetApplied(preset);
  }

  /** Built-in environment intensity for the preset, the model's textures and the light scale. */
  rebalanceEnvironment() {
    if (this.customEnvRT) return;
    this.scene.environmentIntensity = balancedEnvironmentIntensity(
      STUDIO_PRESETS[this.envPreset].environment, this.modelHasTextures(), this.lightIntensityScale,
    );
  }

  setLightAngle(degrees) {
    if (!Number.isFinite(degrees)) return;
    this.lightAngle = degrees;
    this.aimLights(Math.max(this.sceneSize(), MIN_RIG_EXTENT));
  }

  setLightIntensity(scale) {
    if (!Number.isFinite(scale) || scale < 0) return;
    this.lightIntensityScale = scale;
    applyLightLevels(this.lights, STUDIO_PRESETS[this.envPreset], scale);
    if (this.customEnvRT) this.scene.environmentIntensity = scale;
    else this.rebalanceEnvironment();
  }

  setExposure(value) {
    if (Number.isFinite(value) && value > 0) this.renderer.toneMappingExposure = value;
  }

  /** Whether the key light casts the soft floor shadow. */
  setKeyShadow(on) {
    this.lights.key.castShadow = !!on;
  }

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
  }

  resetStudioHDRI() {
    if (this.customEnvRT) {
      this.customEnvRT.dispose();
      this.customEnvRT = null;
    }
    this.scene.environment = this.defaultEnvRT.texture;
    this.rebalanceEnvironment();
  }

  dispose() {
    this.disposed = true;
    for (const light of Object.values(this.lights)) light.dispose();
    this.customEnvRT?.dispose();
    this.defaultEnvRT.dispose();
    this.pmremGenerator.dispose();
  }
}
