// The Viewer: the one object that shows a model in the viewport. It owns renderer, scene, the
// scene graph and the view cube, and is the facade over its companions (cameras, fly mode,
// pointer routing, studio, floor helpers, shading, clipping, picking, measurements, notes, the
// shown model, the frame loop): each owns
// its own state, and the Viewer hands them what they need and keeps the public methods.
import {
  ACESFilmicToneMapping, BufferGeometry, Float32BufferAttribute, Line, LineBasicMaterial, Mesh,
  MeshBasicMaterial, PCFShadowMap, Scene, SphereGeometry, Vector3, WebGLRenderer,
} from 'three';
import { Emitter } from '../base/emitter.js';
import { findUnit } from '../base/units.js';
import { CameraRig } from './camera-rig.js';
import { Annotations } from './annotations.js';
import { Clipping } from './clipping.js';
import { FloorHelpers } from './floor-helpers.js';
import { FlyMode } from './fly-mode.js';
import { FrameLoop } from './frame-loop.js';
import { recognizeFeature } from './feature-recognition.js';
import { Measurements } from './measurements.js';
import { ModelLifecycle } from './model-lifecycle.js';
import { placeLabels } from './overlay-labels.js';
import { Picking } from './picking.js';
import { PointerRouter } from './pointer-routing.js';
import { PASS_ORDER } from './render-passes.js';
import { addSceneGraph, createSceneGraph } from './scene-graph.js';
import { clampCavityStrength, createCavityUniform, enhanceCavity } from './cavity.js';
import { featureEdgesOf } from './feature-edge-source.js';
import { Shading } from './shading.js';
import { SsaoPass } from './ssao-pass.js';
import { Studio } from './studio.js';
import { DEFAULT_STUDIO_PRESET } from './studio-presets.js';
import { captureThumbnail } from './thumbnail.js';
import { ViewCube } from './view-cube.js';
import { VIEWER_EVENTS } from './viewer-events.js';
import { wallThicknessHere } from './wall-thickness-map.js';

const MAX_PIXEL_RATIO = 2;
const MIN_MODEL_EXTENT = 0.001;
const HOVER_COLOR = 0x58A6FF;
const SECOND_VIEW_HOVER_COLOR = 0xF59E0B;

function hoverMarker(color) {
  const marker = new Mesh(new SphereGeometry(1, 14, 14), new MeshBasicMaterial({ color, depthTest: false }));
  marker.renderOrder = 999;
  marker.visible = false;
  marker.userData.__viewerHelper = true;
  return marker;
}

function previewLine() {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(new Float32Array(6), 3));
  const line = new Line(geometry, new LineBasicMaterial({
    color: HOVER_COLOR, transparent: true, opacity: 0.85, depthTest: false,
  }));
  line.renderOrder = 998;
  line.visible = false;
  line.frustumCulled = false;
  line.userData.__viewerHelper = true;
  return line;
}

function createRenderer() {
  try {
    return new WebGLRenderer({
      antialias: true, alpha: true, stencil: true, preserveDrawingBuffer: true, powerPreference: 'high-performance',
    });
  } catch (cause) {
    throw new Error('Не удалось создать 3D-вид: WebGL недоступен в этом окне.', { cause });
  }
}

export class Viewer {
  /**
   * @param {HTMLElement} container the viewport element ("viewport-stage")
   * @param {HTMLElement} viewCubeHost the element that hosts the view cube ("viewcube-mount")
   * @param {object} [services]
   * @param {import('./model-lifecycle.js').ModelStatistics} [services.statistics] computes the
   *   statistics of a shown model; without it the Viewer reports none
   * @param {import('./picking.js').SceneBvhBuilder} [services.bvhBuilder] builds a large model's
   *   scene hierarchy off the interface thread; without it every tree is built at once
   */
  constructor(container, viewCubeHost, { statistics = null, bvhBuilder = null } = {}) {
    this.container = container;
    this.document = container.ownerDocument;
    this.window = this.document.defaultView;
    this.disposed = false;
    this.events = new Emitter(VIEWER_EVENTS);
    const emit = (name, payload) => this.events.emit(name, payload);
    this.unit = 'mm';
    this.sourceUnit = 'mm';
    this.selectedUuid = null;

    this.scene = new Scene();
    const { width, height } = this.viewportSize();
    const renderer = createRenderer();
    renderer.setPixelRatio(this.pixelRatio());
    renderer.setSize(width, height);
    renderer.toneMapping = ACESFilmicToneMapping;
    renderer.toneMappingExposure = 1;
    renderer.shadowMap.enabled = true;
    renderer.shadowMap.type = PCFShadowMap;
    renderer.localClippingEnabled = true;
    renderer.domElement.classList.add('viewport-canvas');
    this.renderer = renderer;
    container.appendChild(renderer.domElement);
    this.labelOverlay = this.document.createElement('div');
    this.labelOverlay.className = 'measure-overlay';
    container.appendChild(this.labelOverlay);

    this.groups = createSceneGraph();
    Object.assign(this, this.groups);
    this.sharedMaterials = new Set();
    const modelBox = () => this.model.box();
    const sceneSize = (fallback) => this.model.sceneSize(fallback);
    this.model = new ModelLifecycle({
      modelPivot: this.modelPivot, sharedMaterials: this.sharedMaterials, statistics, emit,
      placed: () => this.modelPlaced(),
    });
    this.cameras = new CameraRig({
      canvas: renderer.domElement, aspect: width / height, viewportAspect: () => this.viewportAspect(),
      now: () => this.window.performance.now(), modelBox, sceneSize,
    });
    this.frameLoop = new FrameLoop({
      renderer, scene: this.scene, document: this.document, emit,
      camera: () => this.cameras.activeCamera,
      advance: (time, dt) => this.advanceFrame(time, dt),
      afterRender: () => this.viewCube.sync(this.cameras.activeCamera.quaternion),
    });
    this.studio = new Studio({
      scene: this.scene, renderer, backdrop: container, modelBox, sceneSize,
      modelHasTextures: () => this.model.modelHasTextures,
      presetApplied: (preset) => {
        this.floor.setTheme(preset);
        this.viewCube.setLightTheme(preset.isLight);
        this.shading.setTheme(preset.isLight);
      },
    });
    addSceneGraph(this.scene, this.groups);
    this.floor = new FloorHelpers({ document: this.document, helpersGroup: this.helpersGroup, modelBox, emit });
    this.clipping = new Clipping({ renderer, helperGroup: this.clipHelperGroup, modelBox });
    this.picking = new Picking({
      canvas: renderer.domElement, camera: () => this.cameras.activeCamera, root: () => this.model.loadedRoot,
      clipPlanes: () => this.clipping.activePlanes(), diagonal: () => this.model.currentStats?.diagonal ?? null,
      isSplitView: () => this.splitPivotB.visible, viewportSize: () => this.viewportSize(), bvhBuilder, emit,
    });
    // Everything but the model is hidden while the caps count the model's faces.
    const notModel = Object.entries(this.groups).filter(([name]) => name !== 'modelPivot').map(([, group]) => group);
    this.addRenderPass({
      id: 'sectionCaps',
      order: PASS_ORDER.sectionCaps,
      render: (frame) => {
        if (this.model.loadedRoot) this.clipping.renderCaps(frame.renderer, frame.scene, frame.camera, notModel);
      },
    });
    this.shading = new Shading({
      groups: this.groups,
      root: () => this.model.loadedRoot,
      ownMaterials: () => this.model.originalMaterials,
      channelMaterials: this.model.tempChannelMaterials,
      sharedMaterials: this.sharedMaterials,
      featureEdges: featureEdgesOf,
      overlaysBuilt: () => this.frameLoop.invalidate({ shadows: false }),
      modelSize: () => ({ diagonal: this.model.sceneSize(10), userScale: this.model.userScale }),
      thicknessHere: (doubleSided) => wallThicknessHere(this.model.loadedRoot, this.model.currentStats?.diagonal, doubleSided)?.result ?? null,
    });
    this.cavityStrength = createCavityUniform();
    this.ssao = new SsaoPass(width * this.pixelRatio(), height * this.pixelRatio());
    this.addRenderPass({ id: 'occlusion', order: PASS_ORDER.occlusion, render: (frame) => renderOcclusion(this, frame) });

    this.hoverMarker = hoverMarker(HOVER_COLOR);
    this.hoverMarkerB = hoverMarker(SECOND_VIEW_HOVER_COLOR);
    this.distancePreviewLine = previewLine();
    this.measureGroup.add(this.hoverMarker, this.distancePreviewLine);
    this.splitPivotB.add(this.hoverMarkerB);
    for (const helper of [this.hoverMarker, this.hoverMarkerB, this.distancePreviewLine]) {
      this.sharedMaterials.add(helper.material);
    }

    const diagonal = () => this.model.currentStats?.diagonal ?? null;
    this.adjacencyCache = new WeakMap();
    this.measure = new Measurements({
      group: this.measureGroup, overlay: this.labelOverlay, hoverMarker: this.hoverMarker,
      previewLine: this.distancePreviewLine, picking: this.picking, diagonal, emit,
      units: () => ({ display: this.unit, source: this.sourceUnit }),
      recognize: (hit) => recognizeFeature(hit.object, hit.faceIndex, hit.point, this.picking.ensureSceneBVH(),
        Math.max(diagonal() ?? 10, 0.01), this.adjacencyCache),
    });
    this.notes = new Annotations({
      group: this.annotationGroup, overlay: this.labelOverlay, hoverMarker: this.hoverMarker, diagonal, emit,
      pick: (x, y) => this.picking.getRaycastHit(x, y),
      camera: () => {
        const { position, target } = this.cameras.getCameraState();
        return { position, target };
      },
      flyTo: (position, target, ms) => this.cameras.animateCameraTo(position, target, ms),
    });
    this.addRenderPass({
      id: 'labels',
      order: PASS_ORDER.overlays,
      render: (frame) => placeLabels([...this.measure.labelEntries(), ...this.notes.labelEntries()],
        frame.camera, this.viewportSize(), this.splitPivotB.visible),
    });

    this.viewCube = new ViewCube(viewCubeHost, (view) => this.setPresetView(view), this.pixelRatio());
    this.studio.setEnvPreset(DEFAULT_STUDIO_PRESET);
    this.flight = new FlyMode({ window: this.window, cameras: this.cameras, sceneSize, emit });
    this.pointer = new PointerRouter({
      canvas: renderer.domElement, flight: this.flight, hasModel: () => !!this.model.loadedRoot,
      cancelCameraMove: () => this.cameras.cancelAnimation(),
      toolClick: (x, y) => this.activeTool()?.click(x, y),
      toolHover: (x, y) => this.activeTool()?.hover(x, y),
    });
    this.resizeObserver = new this.window.ResizeObserver(() => this.handleResize());
    this.resizeObserver.observe(container);
    this.frameLoop.start();
  }

  /** Subscribes to a viewer event (names in viewer-events.js); returns the unsubscribe function. */
  on(name, handler) {
    return this.events.on(name, handler);
  }

  /**
   * Asks for a frame: every public command of the Viewer does so by itself (see the end of this
   * file), and camera moves are seen by the frame loop; code that changes the scene any other
   * way (a pointer hover, an animation step, a late asynchronous result) calls this.
   */
  invalidate({ shadows = true } = {}) {
    this.frameLoop?.invalidate({ shadows });
  }

  /** Resolves once the next frame has been drawn. */
  nextFrameDrawn() {
    return this.frameLoop.nextFrameDrawn();
  }

  /** Frames drawn so far, captures included. */
  get renderCount() { return this.frameLoop.renderCount; }

  /** Adds `{ id, order, render(frame) }` to the passes a frame is drawn with; returns its remover. */
  addRenderPass(pass) {
    return this.frameLoop.passes.add(pass);
  }

  removeRenderPass(id) {
    return this.frameLoop.passes.remove(id);
  }

  // Fields other modules and the application read; each has one owner.
  get perspCamera() { return this.cameras.perspCamera; }
  get orthoCamera() { return this.cameras.orthoCamera; }
  get activeCamera() { return this.cameras.activeCamera; }
  get controls() { return this.cameras.controls; }
  get cameraAnimation() { return this.cameras.animation; }
  get autoRotate() { return this.cameras.autoRotate; }
  get timer() { return this.frameLoop.timer; }
  get raycaster() { return this.pointer.raycaster; }
  get pointerNDC() { return this.pointer.pointerNDC; }
  get lights() { return this.studio.lights; }
  get envPreset() { return this.studio.envPreset; }
  get customEnvRT() { return this.studio.customEnvRT; }
  get infiniteGrid() { return this.floor.infiniteGrid; }
  get studioFloor() { return this.floor.studioFloor; }
  get showGrid() { return this.floor.showGrid; }
  get showAxes() { return this.floor.showAxes; }
  get showBBox() { return this.floor.showBBox; }
  get showShadows() { return this.floor.showShadows; }
  get currentStats() { return this.model.currentStats; }
  get currentBBox() { return this.model.currentBBox; }
  get shadingMode() { return this.shading.shadingMode; }

  /** Viewport size in CSS pixels; a container of zero size counts as 1 × 1. */
  viewportSize() {
    return {
      width: Math.max(1, this.container.clientWidth),
      height: Math.max(1, this.container.clientHeight),
    };
  }

  viewportAspect() {
    const { width, height } = this.viewportSize();
    return width / height;
  }

  pixelRatio() {
    return Math.min(this.window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
  }

  /** The per-frame work before drawing: camera move, fly or orbit controls, the grid step. */
  advanceFrame(time, dt) {
    this.cameras.stepAnimation(time);
    if (this.flight.active) this.flight.step(dt);
    else this.cameras.update(dt);
    this.floor.updateGridStep(this.cameras.viewingDistance(), this.unit, this.sourceUnit);
  }

  /** Renders one complete frame at once (captures use it). */
  renderSingleFrame() {
    this.frameLoop.render();
  }

  handleResize() {
    const { width, height } = this.viewportSize();
    this.cameras.resize(width / height);
    this.renderer.setPixelRatio(this.pixelRatio());
    this.renderer.setSize(width, height);
    this.ssao.setSize(width * this.pixelRatio(), height * this.pixelRatio());
  }

  // Model.

  getLoadedRoot() { return this.model.loadedRoot; }
  getOriginalMaterials() { return this.model.originalMaterials; }
  getUpAxis() { return this.model.upAxis; }
  getUserTransformState() { return this.model.getUserTransformState(); }
  getAnimationClips() { return this.model.animationClips; }
  /** World position of the active pivot (a copy); exports make it the origin of their files. */
  getActivePivotWorld() { return this.model.activePivot().clone(); }
  getSelectedUuid() { return this.selectedUuid; }

  /** The G-code layer controller the toolpath loader stores on its root, or null. */
  getGCodeController() {
    return this.model.loadedRoot?.userData.__gcodeController ?? null;
  }

  /**
   * Shows `root` standing on the floor, framed at once. Setting the root that is already shown
   * again keeps it intact whatever `disposePrevious` says.
   */
  setModel(root, clips = [], { upAxis = 'y', isCadSolid = false, disposePrevious = true } = {}) {
    if (!root?.isObject3D) throw new TypeError('Модель для показа не задана: нужен корневой объект сцены.');
    this.clearModel(disposePrevious && root !== this.model.loadedRoot);
    this.shading.modelArriving({ isCadSolid });
    this.model.show(root, clips, upAxis);
    for (const own of this.model.originalMaterials.values()) {
      for (const material of [].concat(own)) enhanceCavity(material, this.cavityStrength);
    }
    this.studio.rebalanceEnvironment();
    this.shading.modelShown();
    this.cameras.fitToView(false);
    this.model.publishStats();
    return { stats: this.model.currentStats, tree: null };
  }

  /** Takes the shown model out of the scene; with `dispose` its GPU resources are freed too. */
  clearModel(dispose = true) {
    this.selectedUuid = null;
    this.measure.clear();
    this.notes.clear();
    this.shading.modelCleared();
    this.invalidateSpatialCaches();
    this.model.clear(dispose);
    this.clipping.update();
    this.floor.modelCleared();
  }

  /** Frees a model tree that is not shown (a closed tab, the halves of a split). */
  disposeDetachedGroup(root) {
    this.model.disposeDetachedGroup(root);
  }

  /** After every placement: the planes follow the box, picking starts over, the studio follows. */
  modelPlaced() {
    this.invalidateSpatialCaches();
    this.clipping.update();
    this.fitStudioToModel();
  }

  /** Floor, shadows, lights and the box outline follow the model after every placement. */
  fitStudioToModel() {
    const extent = Math.max(this.model.sceneSize(0), MIN_MODEL_EXTENT);
    this.floor.layout(extent);
    this.studio.aimLights(extent);
    this.floor.updateBBoxOutline();
    const box = this.model.box();
    this.shading.modelPlaced({ minY: box && !box.isEmpty() ? box.min.y : 0 });
  }

  /** The model turns about the floor: measurements are dropped, notes move with the model. */
  setUpAxis(axis) {
    const root = this.model.loadedRoot;
    root?.updateWorldMatrix(true, false);
    const before = root ? root.matrixWorld.clone() : null;
    if (!this.model.setUpAxis(axis)) return;
    root.updateWorldMatrix(true, false);
    this.measure.clear();
    this.notes.transformAll(root.matrixWorld.clone().multiply(before.invert()));
    this.cameras.fitToView(true);
    this.model.publishStats();
  }

  applyUserTransformState(scale, rotation, pivotPreset) {
    this.model.applyUserTransformState(scale, rotation, pivotPreset);
  }

  /** Display unit and the unit of the file's numbers; an unknown code leaves that unit as it is. */
  setUnits(displayUnit, sourceUnit) {
    if (findUnit(displayUnit)) this.unit = displayUnit;
    if (findUnit(sourceUnit)) this.sourceUnit = sourceUnit;
    this.measure.relabelAll();
  }

  // Measurements and notes. One tool mode at a time: each turns the others off.

  activeTool() {
    if (this.measure.active) return this.measure;
    return this.notes.active ? this.notes : null;
  }

  setMeasureMode(on, kind) {
    if (on && !this.model.loadedRoot) return;
    if (on) {
      this.setFlyMode(false);
      if (this.notes.active) this.notes.setMode(false);
    }
    this.measure.setMode(on, kind);
    this.afterToolChange();
  }

  setMeasureKind(kind) {
    this.measure.setKind(kind);
    this.afterToolChange();
  }

  setMeasureSnap(on) { this.measure.setSnap(on); }
  isMeasureMode() { return this.measure.active; }
  getMeasureKind() { return this.measure.kind; }
  getMeasureSnap() { return this.measure.snap; }
  getMeasurements() { return this.measure.getMeasurements(); }
  deleteMeasurement(id) { this.measure.deleteMeasurement(id); }
  clearMeasurements() { this.measure.clear(); }
  restoreMeasurements(list) { this.measure.restore(list); }
  detectFeatureAtHit(hit) { return this.measure.detectFeatureAtHit(hit); }

  detectFeatureAtClientPoint(clientX, clientY) {
    const hit = this.picking.getRaycastHit(clientX, clientY);
    return hit ? this.measure.detectFeatureAtHit(hit) : null;
  }

  setAnnotationMode(on, text = '') {
    if (on && !this.model.loadedRoot) return;
    if (on) {
      this.setFlyMode(false);
      if (this.measure.active) this.measure.setMode(false);
    }
    this.notes.setMode(on, text);
    this.afterToolChange();
  }

  isAnnotationMode() { return this.notes.active; }
  setPendingAnnotationText(text) { this.notes.setPendingText(text); }
  addAnnotationAt(point, normal, text) { return this.notes.addAt(point, normal, text); }
  focusAnnotation(id) { this.notes.focus(id); }
  updateAnnotationText(id, text) { this.notes.updateText(id, text); }
  deleteAnnotation(id) { this.notes.delete(id); }
  clearAnnotations() { this.notes.clear(); }
  getAnnotations() { return this.notes.getAnnotations(); }
  restoreAnnotations(list) { this.notes.restore(list); }

  /** Cursor and picking follow the tool: crosshair while placing, faces only where a tool needs them. */
  afterToolChange() {
    const tool = this.activeTool();
    this.renderer.domElement.style.cursor = tool ? 'crosshair' : 'grab';
    if (!tool) this.hoverMarker.visible = false;
    this.picking.setPointAndLinePicking(!this.measure.needsFaces());
  }

  // Clipping and section.

  getClippingState() { return this.clipping.getState(); }
  setClippingState(patch) { this.clipping.setState(patch); }
  updateClippingPlanes() { this.clipping.update(); }
  getActivePrimaryClipPlane() { return this.clipping.getActivePrimaryClipPlane(); }

  /** SectionContour of the first active plane in millimetres; null without a model or an active plane. */
  getSectionContour() {
    return this.clipping.computeContour(this.model.loadedRoot, this.sourceUnit);
  }

  // Picking.

  ensureSceneBVH() { return this.picking.ensureSceneBVH(); }
  whenSceneBvhReady() { return this.picking.whenSceneBvhReady(); }
  getRaycastHit(clientX, clientY) { return this.picking.getRaycastHit(clientX, clientY); }
  applyVertexSnap(hit) { return this.picking.applyVertexSnap(hit); }

  /** Drops the scene hierarchy; called on every re-placement, visibility change and geometry edit. */
  invalidateSpatialCaches() {
    this.picking.invalidate();
    this.adjacencyCache = new WeakMap();
  }

  // Shading.

  getShadingMode() { return this.shading.getShadingMode(); }
  /** True when the mode is known (and now applied). */
  setShadingMode(mode) { return this.shading.setShadingMode(mode); }
  applyShadingMode() { this.shading.applyShadingMode(); }
  getMatcapId() { return this.shading.matcapId; }
  setMatcapPreset(id, switchToClay = true) { this.shading.setMatcapPreset(id, switchToClay); }
  getShowEdges() { return this.shading.getShowEdges(); }
  setShowEdges(on) { this.shading.setShowEdges(on); }
  /** Resolves once the CAD edges of the shown model are built. */
  featureEdgesReady() { return this.shading.edgesReady(); }
  getDoubleSided() { return this.shading.doubleSided; }
  setDoubleSided(on) { this.shading.setDoubleSided(on); }
  getToonOutlineEnabled() { return this.shading.getToonOutlineEnabled(); }
  setToonOutlineEnabled(on) { this.shading.setToonOutlineEnabled(on); }
  /** Overlays follow the effective visibility of their meshes after a visibility change. */
  syncOverlayVisibility() { this.shading.visibilityChanged(); }
  /** Runs `fn` with each of the model's own materials on the side it was loaded with. */
  withLoadedMaterialSides(fn) { return this.shading.withLoadedSides(fn); }
  setHeatmapResult(mode, result) { this.shading.setHeatmapResult(mode, result); }
  hasHeatmapResult(mode) { return this.shading.hasHeatmapResult(mode); }
  dropHeatmapResult(mode) { this.shading.dropHeatmapResult(mode); }

  // Relief: cavity and ambient occlusion.

  getCavityStrength() { return this.cavityStrength.value; }
  /** Clamped to 0..1.5; every patched material sees it at once. */
  setCavityStrength(value) { this.cavityStrength.value = clampCavityStrength(value); }
  /** Patches a material the Viewer made after a rebuild (vertex-colour materials) with the cavity term. */
  enhanceCavity(material) { return enhanceCavity(material, this.cavityStrength); }
  getSSAO() { return { enabled: this.ssao.enabled, intensity: this.ssao.intensity }; }
  setSSAO(enabled, intensity) { this.ssao.set(enabled, intensity); }

  // Cameras.

  isOrthographic() { return this.cameras.isOrthographic(); }

  /** Moves the camera smoothly to look at `target` ([x, y, z]) from `distance`, keeping its direction. */
  flyCameraTo(target, distance) {
    const camera = this.cameras.activeCamera;
    const aim = new Vector3(...target);
    const direction = camera.position.clone().sub(this.cameras.controls.target).normalize();
    if (direction.lengthSq() === 0) direction.set(1, 1, 1).normalize();
    this.cameras.animateCameraTo(aim.clone().addScaledVector(direction, distance), aim);
  }
  setProjection(orthographic) { this.cameras.setProjection(orthographic); }
  fitToView(animate = true, object = null) { this.cameras.fitToView(animate, object); }
  setPresetView(name) { this.cameras.setPresetView(name); }
  animateCameraTo(position, target, durationMs) { this.cameras.animateCameraTo(position, target, durationMs); }
  setAutoRotate(on) { this.cameras.setAutoRotate(on); }
  getCameraState() { return this.cameras.getCameraState(); }
  restoreCameraState(state) { this.cameras.restoreCameraState(state); }
  isFlyMode() { return this.flight.active; }

  setFlyMode(on) {
    if (!this.flight.set(on) || !this.flight.active) return;
    this.pointer.cancelPress();
    if (this.measure.active) this.measure.setMode(false);
    if (this.notes.active) this.notes.setMode(false);
    this.afterToolChange();
  }

  // Studio and floor.

  setEnvPreset(id) { this.studio.setEnvPreset(id); }
  setLightAngle(degrees) { this.studio.setLightAngle(degrees); }
  setLightIntensity(scale) { this.studio.setLightIntensity(scale); }
  setExposure(value) { this.studio.setExposure(value); }
  /** The studio's settings as the view pane shows them. */
  getStudioSettings() {
    return {
      envPreset: this.studio.envPreset,
      lightAngle: this.studio.lightAngle,
      lightIntensity: this.studio.lightIntensityScale,
      exposure: this.renderer.toneMappingExposure,
      customHdri: Boolean(this.studio.customEnvRT),
    };
  }
  loadCustomHDRI(url, extension) { return this.studio.loadCustomHDRI(url, extension); }
  resetStudioHDRI() { this.studio.resetStudioHDRI(); }
  setShowGrid(on) { this.floor.setShowGrid(on); }
  setShowAxes(on) { this.floor.setShowAxes(on); }
  setShowBBox(on) { this.floor.setShowBBox(on); }
  setContactShadowEnabled(on) { this.floor.setContactShadowEnabled(on); }
  getContactShadowEnabled() { return this.floor.contactShadowEnabled; }

  setShowShadows(on) {
    this.studio.setKeyShadow(on);
    this.floor.setShowShadows(on);
  }

  /** JPEG data URL of the view, or '' when no 2D drawing surface is available. */
  captureThumbnailDataUrl(width = 112, height = 84, hideAuxiliary = false) {
    return captureThumbnail({
      document: this.document, canvas: this.renderer.domElement, render: () => this.renderSingleFrame(), groups: this.groups,
    }, width, height, hideAuxiliary);
  }

  dispose() {
    if (this.disposed) return;
    this.disposed = true;
    this.frameLoop.dispose();
    this.resizeObserver.disconnect();
    this.pointer.dispose();
    this.flight.dispose();
    this.clearModel(true);
    this.shading.dispose();
    this.ssao.dispose();
    for (const material of this.sharedMaterials) material.dispose();
    for (const helper of [this.hoverMarker, this.hoverMarkerB, this.distancePreviewLine]) helper.geometry.dispose();
    this.floor.dispose();
    this.clipping.dispose();
    this.picking.dispose();
    this.studio.dispose();
    this.viewCube.dispose();
    this.cameras.dispose();
    this.renderer.dispose();
    this.renderer.domElement.remove();
    this.labelOverlay.remove();
    this.events.clear();
  }
}

/** The groups the occlusion pass leaves out of its depth pre-pass. */
function auxiliaryGroups(g) {
  return [
    g.helpersGroup, g.clipHelperGroup, g.measureGroup, g.annotationGroup, g.edgeOverlayGroup, g.wireOverlayGroup,
    g.defectOverlayGroup, g.comparisonGhostGroup, g.skeletonGroup, g.toonOutlineGroup, g.scaleRefGroup,
    g.printBedGroup, g.pivotGizmoGroup, g.brushCursorGroup, g.splitPivotB,
  ];
}

/** Ambient occlusion over the frame, with a model shown in "pbr", "clay" or "solid-wire". */
function renderOcclusion(viewer, frame) {
  if (!viewer.model.loadedRoot || !viewer.shading.occlusionApplies()) return;
  viewer.ssao.render(frame.renderer, frame.scene, frame.camera, Math.max(viewer.model.sceneSize(0), 0.01),
    auxiliaryGroups(viewer.groups), frame.renderer.clippingPlanes);
}

// Frames are drawn on demand: any command the Viewer takes may change what is shown, so each
// one asks for a frame after it ran (and, when it returns a promise, again once that settles).
// Queries, the per-frame step and the frame-drawing operations themselves are left as they are.
// Commands that only move the view leave the shadow maps as they are.
const NO_FRAME_NEEDED = /^(constructor|on|invalidate|nextFrameDrawn|get[A-Z].*|is[A-Z].*|viewportSize|viewportAspect|pixelRatio|advanceFrame|renderSingleFrame|captureThumbnailDataUrl|dispose)$/;
const VIEW_ONLY = new Set([
  'handleResize', 'setProjection', 'fitToView', 'setPresetView', 'animateCameraTo', 'setAutoRotate',
  'restoreCameraState', 'setFlyMode',
]);
for (const name of Object.getOwnPropertyNames(Viewer.prototype)) {
  const { value: method } = Object.getOwnPropertyDescriptor(Viewer.prototype, name);
  if (typeof method !== 'function' || NO_FRAME_NEEDED.test(name)) continue;
  const request = { shadows: !VIEW_ONLY.has(name) };
  Viewer.prototype[name] = function frameAfter(...args) {
    const result = method.apply(this, args);
    this.invalidate(request);
    if (typeof result?.then === 'function') result.then(() => this.invalidate(request), () => this.invalidate(request));
    return result;
  };
}
