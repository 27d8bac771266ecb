// The Viewer: the one object that shows a model in the viewport. It owns renderer, scene, the
// scene graph and the view cube, and is the facade over its companions (cameras, fly mode,
// pointer routing, studio, floor helpers, shading, clipping, picking, measurements, notes, the
// shown model, the frame loop): each owns
// its own state, and the Viewer hands them what they need and keeps the public methods.
import {
  ACESFilmicToneMapping, BufferGeometry, Float32BufferAttribute, Line, LineBasicMaterial, Matrix3, Mesh,
  MeshBasicMaterial, PCFShadowMap, Scene, SphereGeometry, Vector3, WebGLRenderer,
} from 'three';
import { Emitter } from '../base/emitter.js';
import { findUnit, unitFactor } from '../base/units.js';
import { CameraRig } from './camera-rig.js';
import { Annotations } from './annotations.js';
import { Clipping } from './clipping.js';
import { Explode } from './explode.js';
import { FloorHelpers } from './floor-helpers.js';
import { FlyMode } from './fly-mode.js';
import { FrameLoop } from './frame-loop.js';
import { recognizeFeature } from './feature-recognition.js';
import { Measurements } from './measurements.js';
import { ModelLifecycle } from './model-lifecycle.js';
import { ModelTransform } from './model-transform.js';
import { placeLabels } from './overlay-labels.js';
import { Picking } from './picking.js';
import { Pivot } from './pivot.js';
import { PointerRouter } from './pointer-routing.js';
import { PrintBed } from './print-bed.js';
import { PASS_ORDER } from './render-passes.js';
import { ScaleReference } from './scale-reference.js';
import { addSceneGraph, createSceneGraph } from './scene-graph.js';
import { clampCavityStrength, createCavityUniform, enhanceCavity } from './cavity.js';
import { createFeatureEdgeSource } from './feature-edge-source.js';
import { Shading } from './shading.js';
import { SsaoPass } from './ssao-pass.js';
import { Studio } from './studio.js';
import { DEFAULT_STUDIO_PRESET } from './studio-presets.js';
import { geometryFromEntry } from './reduced-geometry.js';
import { captureThumbnail } from './thumbnail.js';
import { LIGHT_FIRST_FRAME_TRIANGLES, LightFirstFrame } from './light-first-frame.js';
import { TreeSelection } from './tree-selection.js';
import { ViewCube } from './view-cube.js';
import { VIEWER_EVENTS } from './viewer-events.js';
import { wallThicknessHere } from './wall-thickness-map.js';

const MAX_PIXEL_RATIO = 2;
const MIN_MODEL_EXTENT = 0.001;
const HOVER_COLOR = 0x58A6FF;
const SECOND_VIEW_HOVER_COLOR = 0xF59E0B;
const PLACE_FACE_HOVER_COLOR = 0x34D399;
const HEATMAP_MODES = new Set(['thickness', 'deviation', 'skin-weights']);
// The shown share of triangles is kept within these; from LOD_FULL on it is the full geometry.
const LOD_MIN = 0.05;
const LOD_MAX = 1;
const LOD_FULL = 0.995;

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

function createRenderer(antialias) {
  try {
    return new WebGLRenderer({
      antialias, alpha: true, stencil: true, preserveDrawingBuffer: true, powerPreference: 'high-performance',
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
   * @param {{ extract(input): Promise<Float32Array> }} [services.edgeBuilder] extracts a large
   *   mesh's feature edges off the interface thread; without it every mesh is done at once
   * @param {{ simplify: Function }} [services.simplifier] reduces meshes off the interface thread
   *   (see simplifyActiveModel); without it only full resolution is shown
   * @param {boolean} [services.antialias] multisampling; without a GPU it multiplies the raster
   *   work of every frame and makes the driver queue hundreds of megabytes for a big model
   * @param {boolean} [services.software] the frames are drawn in software (no GPU): the studio
   *   room is pre-filtered with less work
   * @param {Uint16Array | null} [services.storedRoom] in software, the pre-filtered room an
   *   earlier start kept (see getStudioRoomTexels), uploaded instead of drawn again
   */
  constructor(container, viewCubeHost, {
    statistics = null, bvhBuilder = null, edgeBuilder = null, simplifier = null, antialias = true, software = false,
    storedRoom = null,
  } = {}) {
    this.container = container;
    this.simplifier = simplifier;
    this.document = container.ownerDocument;
    this.window = this.document.defaultView;
    this.disposed = false;
    this.events = new Emitter(VIEWER_EVENTS);
    const emit = (name, payload) => this.events.emit(name, payload);
    this.unit = 'mm';
    this.sourceUnit = 'mm';

    this.scene = new Scene();
    const { width, height } = this.viewportSize();
    const renderer = createRenderer(antialias);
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
      beforePlace: () => this.explode.collapse(),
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
      piecewise: {
        applies: () => this.softwareRendering && (this.model.currentStats?.triangles ?? 0) >= LIGHT_FIRST_FRAME_TRIANGLES
          && Boolean(this.model.loadedRoot),
        plan: () => piecewisePlan(this),
      },
    });
    this.softwareRendering = !antialias || rendersInSoftware(renderer);
    this.lightFirstFrame = new LightFirstFrame({ frameLoop: this.frameLoop, window: this.window });
    this.studio = new Studio({
      scene: this.scene, renderer, backdrop: container, modelBox, sceneSize,
      modelHasTextures: () => this.model.modelHasTextures,
      software,
      storedRoom,
      presetApplied: (preset) => {
        this.floor.setTheme(preset);
        this.viewCube.setLightTheme(preset.isLight);
        this.shading.setTheme(preset.isLight);
      },
    });
    addSceneGraph(this.scene, this.groups);
    this.floor = new FloorHelpers({ helpersGroup: this.helpersGroup, modelBox, emit });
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
        // The stand-in of a moving huge model has no faces to cap.
        if (this.model.loadedRoot && !frame.standIn) this.clipping.renderCaps(frame.renderer, frame.scene, frame.camera, notModel);
      },
    });
    this.shading = new Shading({
      groups: this.groups,
      root: () => this.model.loadedRoot,
      ownMaterials: () => this.model.originalMaterials,
      channelMaterials: this.model.tempChannelMaterials,
      sharedMaterials: this.sharedMaterials,
      featureEdges: createFeatureEdgeSource({ builder: edgeBuilder }),
      overlaysBuilt: () => this.frameLoop.invalidate({ shadows: false }),
      modelSize: () => ({ diagonal: this.model.sceneSize(10), userScale: this.model.userScale }),
      thicknessHere: (doubleSided) => wallThicknessHere(this.model.loadedRoot, this.model.currentStats?.diagonal, doubleSided)?.result ?? null,
    });
    this.cavityStrength = createCavityUniform();
    this.ssao = new SsaoPass(width * this.pixelRatio(), height * this.pixelRatio());
    this.addRenderPass({ id: 'occlusion', order: PASS_ORDER.occlusion, render: (frame) => renderOcclusion(this, frame) });
    const diagonal = () => this.model.currentStats?.diagonal ?? this.model.sceneSize(0);
    this.explode = new Explode({
      root: () => this.model.loadedRoot, baseBox: () => (this.model.loadedRoot ? this.model.baseBBox : null),
      diagonal: () => this.model.currentStats?.diagonal ?? 1,
      moved: (box) => this.explodedPartsMoved(box),
    });
    this.pivot = new Pivot({ gizmoGroup: this.pivotGizmoGroup, point: () => this.model.activePivot(), modelBox, diagonal });
    this.scaleReference = new ScaleReference({
      group: this.scaleRefGroup, root: () => this.model.loadedRoot, modelBox, sourceUnit: () => this.sourceUnit,
    });
    this.printBed = new PrintBed({ group: this.printBedGroup, modelBox, sourceUnit: () => this.sourceUnit, emit });
    this.transform = new ModelTransform({
      root: () => this.model.loadedRoot, emit,
      transform: () => this.model.getUserTransformState(),
      setTransform: (patch) => this.model.setUserTransform(patch),
      replaceGeometry: (object, geometry) => this.model.replaceGeometry(object, geometry),
      restoreLoadedGeometries: () => this.model.restoreLoadedGeometries(),
      replace: (change) => this.replaceModel(change),
    });
    this.tree = new TreeSelection({
      helpersGroup: this.helpersGroup, root: () => this.model.loadedRoot, emit,
      frame: (object) => this.cameras.fitToView(true, object),
      visibilityChanged: () => {
        this.invalidateSpatialCaches();
        this.shading.visibilityChanged();
      },
    });

    this.hoverMarker = hoverMarker(HOVER_COLOR);
    this.hoverMarkerB = hoverMarker(SECOND_VIEW_HOVER_COLOR);
    this.distancePreviewLine = previewLine();
    this.measureGroup.add(this.hoverMarker, this.distancePreviewLine);
    this.splitPivotB.add(this.hoverMarkerB);
    for (const helper of [this.hoverMarker, this.hoverMarkerB, this.distancePreviewLine]) {
      this.sharedMaterials.add(helper.material);
    }

    const statsDiagonal = () => this.model.currentStats?.diagonal ?? null;
    this.adjacencyCache = new WeakMap();
    this.measure = new Measurements({
      group: this.measureGroup, overlay: this.labelOverlay, hoverMarker: this.hoverMarker,
      previewLine: this.distancePreviewLine, picking: this.picking, diagonal: statsDiagonal, emit,
      units: () => ({ display: this.unit, source: this.sourceUnit }),
      recognize: (hit) => recognizeFeature(hit.object, hit.faceIndex, hit.point, this.picking.ensureSceneBVH(),
        Math.max(statsDiagonal() ?? 10, 0.01), this.adjacencyCache),
    });
    this.notes = new Annotations({
      group: this.annotationGroup, overlay: this.labelOverlay, hoverMarker: this.hoverMarker, diagonal: statsDiagonal, emit,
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
      // A measuring or note tool takes the clicks and hovers; otherwise a click lays a face on
      // the floor or selects, and only a pointer laying a face changes the picture.
      click: (clientX, clientY) => {
        const tool = this.activeTool();
        if (tool) tool.click(clientX, clientY);
        else this.handleViewportClick(clientX, clientY);
      },
      move: (clientX, clientY) => {
        const tool = this.activeTool();
        if (tool) tool.hover(clientX, clientY);
        else if (this.transform.placeOnFaceActive) this.hoverPlaceOnFace(clientX, clientY);
      },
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
  /** The geometry recorded for a mesh of the shown model: its full one, whatever level of detail is shown. */
  getRecordedGeometry(mesh) { return this.model.originalGeometries.get(mesh) ?? null; }
  getUpAxis() { return this.model.upAxis; }
  getUserTransformState() { return this.model.getUserTransformState(); }
  getAnimationClips() { return this.model.animationClips; }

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
    const tree = this.tree.publishTree();
    this.lightFirstFrame.begin(root, this.model.currentStats?.triangles ?? 0);
    return { stats: this.model.currentStats, tree };
  }

  /** Takes the shown model out of the scene; with `dispose` its GPU resources are freed too. */
  clearModel(dispose = true) {
    this.lightFirstFrame.end();
    this.setPlaceOnFaceMode(false);
    this.tree.modelCleared();
    this.explode.collapse();
    this.pivot.modelCleared();
    this.measure.clear();
    this.notes.clear();
    this.shading.modelCleared();
    this.invalidateSpatialCaches();
    this.model.clear(dispose);
    this.clipping.update();
    this.floor.modelCleared();
    this.scaleReference.rebuild();
    this.printBed.rebuild();
  }

  /** Frees a model tree that is not shown (a closed tab, the halves of a split). */
  disposeDetachedGroup(root) {
    this.model.disposeDetachedGroup(root);
  }

  /**
   * After every placement: the planes follow the box, picking starts over, explode parts are
   * taken again, helpers and studio follow the model.
   */
  modelPlaced() {
    this.invalidateSpatialCaches();
    this.clipping.update();
    this.explode.capture();
    this.fitStudioToModel();
    this.pivot.update();
    this.scaleReference.rebuild();
    this.printBed.rebuild();
  }

  /**
   * The common end of the user's transform operations: the model placed on the floor again and
   * framed, and everyone told how its world points moved (see the "placement" event).
   */
  replaceModel(change) {
    this.model.place();
    let matrix = null;
    if (change) {
      const root = this.model.loadedRoot;
      root.updateMatrixWorld(true);
      matrix = root.matrixWorld.clone().multiply(change.before.clone().invert()).multiply(change.preMap).toArray();
    }
    this.events.emit('placement', { matrix });
    this.cameras.fitToView(true);
    this.model.publishStats();
  }

  /**
   * Gives meshes of the shown model edited geometries in their own coordinates (a repair, its
   * undo) at full resolution: the loaded geometries stay kept for the transform reset, a heat
   * map gives way to "pbr", and caches, overlays, statistics and the tree start over with the
   * model where it stands. With `keepPrevious` the replaced geometries stay alive for the caller
   * (give them back, or to `releaseMeshGeometry`). replacements: [{ mesh, geometry }].
   */
  replaceMeshGeometries(replacements, { keepPrevious = false } = {}) {
    if (!this.model.loadedRoot || replacements.length === 0) return;
    if (HEATMAP_MODES.has(this.shading.getShadingMode())) this.shading.setShadingMode('pbr');
    this.model.restoreFullResolution();
    for (const { mesh, geometry } of replacements) this.model.replaceGeometry(mesh, geometry, { keepPrevious });
    this.geometryEdited();
  }

  /** Frees a geometry `replaceMeshGeometries` kept, unless the mesh shows it or it is the loaded one. */
  releaseMeshGeometry(mesh, geometry) {
    this.model.releaseGeometry(mesh, geometry);
  }

  /** Exploded parts moved: the model box, its outline, the section planes and picking follow. */
  explodedPartsMoved(box) {
    this.model.setExplodedBox(box);
    this.floor.updateBBoxOutline();
    this.invalidateSpatialCaches();
    this.clipping.update();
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
    this.scaleReference.rebuild();
    if (this.printBed.presetId !== 'none') this.printBed.rebuild();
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

  // Printer build volume.

  setPrintBedPreset(id) { this.printBed.setPreset(id); }
  getPrintBedPreset() { return this.printBed.presetId; }
  getPrintBedStatus() { return this.printBed.status ? structuredClone(this.printBed.status) : null; }
  rebuildPrintBed() { this.printBed.rebuild(); }
  /** The user's own printer, { wMm, dMm, hMm }; true when the sizes are usable. */
  setCustomPrintBed(sizes) { return this.printBed.setCustom(sizes); }

  // User transform, pivot, explode and scale reference.

  /** Returns the factor actually applied (1 at the limit), or null when ignored. */
  scaleActiveModel(factor) { return this.transform.scale(factor); }

  /** Scales so that the largest size is `target` mm; returns the factor applied or null. */
  scaleActiveModelToMaxMm(target) {
    const stats = this.model.currentStats;
    if (!stats) return null;
    const size = Math.max(...stats.max.map((v, i) => v - stats.min[i])) * unitFactor(this.sourceUnit);
    return this.transform.scaleToMaxMm(target, size);
  }

  rotateActiveModel90(axis) { this.transform.rotate90(axis); }
  resetModelOrientation() { this.transform.resetOrientation(); }
  alignFaceToFloor(normal) { this.transform.alignFaceToFloor(normal); }
  isPlaceOnFaceMode() { return this.transform.placeOnFaceActive; }

  /**
   * Mirrors the model across the world plane normal to `axis` (baked into its geometry); a heat
   * map gives way to "pbr" first. Throws a UserFacingError for a model it cannot mirror.
   */
  mirrorActiveModel(axis) {
    if (!this.model.loadedRoot) return false;
    this.returnToFullResolution();
    const mode = this.shading.getShadingMode();
    if (HEATMAP_MODES.has(mode)) this.shading.setShadingMode('pbr');
    const mirrored = this.transform.mirror(axis);
    if (mode !== 'pbr' && !HEATMAP_MODES.has(mode)) this.shading.setShadingMode(mode);
    return mirrored;
  }

  resetModelTransform() {
    if (!this.model.loadedRoot) return;
    this.returnToFullResolution();
    if (HEATMAP_MODES.has(this.shading.getShadingMode())) this.shading.setShadingMode('pbr');
    this.transform.resetTransform();
    this.shading.setShadingMode(this.shading.getShadingMode());
  }

  setPlaceOnFaceMode(on) {
    if (on && this.flight.active) this.setFlyMode(false);
    if (!this.transform.setPlaceOnFaceMode(on)) return;
    this.picking.setPointAndLinePicking(!this.transform.placeOnFaceActive);
    this.renderer.domElement.style.cursor = this.transform.placeOnFaceActive ? 'crosshair' : 'grab';
    if (this.transform.placeOnFaceActive) return;
    this.hoverMarker.visible = false;
    this.hoverMarker.material.color.setHex(HOVER_COLOR);
  }

  getPivotPreset() { return this.model.pivotPreset; }
  getShowPivotGizmo() { return this.pivot.showPivotGizmo; }
  setShowPivotGizmo(on) { this.pivot.setShowGizmo(on); }
  getPivotOffsetFromBase() { return this.pivot.offsetFromBase(); }
  /** World position of the active pivot (a copy); exports make it the origin of their files. */
  getActivePivotWorld() { return this.model.activePivot().clone(); }

  setPivotPreset(preset) {
    if (!this.model.loadedRoot) return;
    this.model.setUserTransform({ pivotPreset: preset });
    this.pivot.update();
    this.events.emit('pivot', this.model.pivotPreset);
  }

  setExplodeFactor(f) { this.explode.setFactor(f); }
  getExplodeFactor() { return this.explode.factor; }
  canExplode() { return this.explode.canExplode(); }

  setScaleReferenceVisible(on) { this.scaleReference.setVisible(on); }
  isScaleReferenceVisible() { return this.scaleReference.visible; }
  getScaleRefWorldX() { return this.scaleReference.worldX(); }

  // Clipping and section.

  getClippingState() { return this.clipping.getState(); }
  setClippingState(patch) { this.clipping.setState(patch); }
  updateClippingPlanes() { this.clipping.update(); }
  getActivePrimaryClipPlane() { return this.clipping.getActivePrimaryClipPlane(); }

  /** SectionContour of the first active plane in millimetres; null without a model or an active plane. */
  getSectionContour() {
    return this.clipping.computeContour(this.model.loadedRoot, this.sourceUnit);
  }

  // Level of detail.

  /**
   * Shows the model with about `ratio` (clamped to 0.05 … 1) of its triangles, always reduced
   * from the recorded full geometries; from 0.995 up the full geometries come back without any
   * computation. Resolves the new ModelStats, or null without a model or when another model
   * was shown meanwhile (the result is then dropped). onProgress(pct, label) follows the worker.
   */
  async simplifyActiveModel(ratio, onProgress) {
    const root = this.model.loadedRoot;
    if (!root) return null;
    if (HEATMAP_MODES.has(this.shading.getShadingMode())) this.shading.setShadingMode('pbr');
    const asked = Number(ratio);
    const r = Number.isFinite(asked) ? Math.min(LOD_MAX, Math.max(LOD_MIN, asked)) : LOD_MAX;
    if (r >= LOD_FULL) {
      if (this.model.restoreFullResolution()) this.geometryEdited();
      return this.model.currentStats;
    }
    const meshes = this.model.editableMeshes();
    if (!this.simplifier || meshes.length === 0) return this.model.currentStats;
    const reduced = await this.simplifier.simplify(meshes, this.model.originalGeometries,
      this.model.originalMaterials, r, onProgress);
    if (this.model.loadedRoot !== root) return null;
    this.model.showReduced(reduced.map(({ mesh, entry }) => ({
      mesh, geometry: geometryFromEntry(entry, { materialList: Array.isArray(this.model.originalMaterials.get(mesh)) }),
    })), r);
    this.geometryEdited();
    return this.model.currentStats;
  }

  /** The share of triangles shown (1 at full resolution). */
  getCurrentLodRatio() { return this.model.currentLodRatio; }

  /** Geometry edits start from the full geometries: a reduced level is put away first. */
  returnToFullResolution() {
    if (this.model.restoreFullResolution()) this.geometryEdited();
  }

  /** After the meshes' geometries were replaced: caches, overlays, shading, statistics and tree anew. */
  geometryEdited() {
    this.model.geometryChanged();
    this.shading.applyShadingMode();
    this.model.publishStats();
    this.tree.publishTree();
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

  // Tree and selection.

  findObjectByUuid(uuid) { return this.tree.findObjectByUuid(uuid); }
  setNodeVisibility(uuid, visible) { this.tree.setNodeVisibility(uuid, visible); }
  isolateNode(uuid) { this.tree.isolateNode(uuid); }
  showAllNodes() { this.tree.showAllNodes(); }
  selectObject(uuid) { this.tree.selectObject(uuid); }
  focusSelected() { this.tree.focusSelected(); }
  clearSelection() { this.tree.clearSelection(); }
  getSelectedUuid() { return this.tree.selectedUuid; }
  getModelTree() { return this.tree.tree(); }

  /** The shown object under a client point: the first visible mesh, point cloud or line hit. */
  pickObjectAt(clientX, clientY) {
    return this.picking.getRaycastHit(clientX, clientY)?.object ?? null;
  }

  /**
   * The nearest shown mesh face under a client point (point clouds and lines are not picked
   * while laying a face on the floor): { point, normal (world, facing the viewer) } or null.
   */
  pickFaceAt(clientX, clientY) {
    const hit = this.picking.getRaycastHit(clientX, clientY);
    if (!hit?.face || !hit.object.isMesh) return null;
    const normal = hit.face.normal.clone().applyMatrix3(new Matrix3().getNormalMatrix(hit.object.matrixWorld)).normalize();
    const camera = this.cameras.activeCamera;
    const view = camera.isOrthographicCamera
      ? camera.getWorldDirection(new Vector3())
      : hit.point.clone().sub(camera.getWorldPosition(new Vector3()));
    if (normal.dot(view) > 0) normal.negate();
    return { point: hit.point, normal };
  }

  /**
   * A click goes to the active tool mode; with none, the object under it becomes the selection
   * and a miss clears it.
   */
  handleViewportClick(clientX, clientY) {
    if (this.transform.placeOnFaceActive) {
      const face = this.pickFaceAt(clientX, clientY);
      if (face) this.alignFaceToFloor(face.normal);
      return;
    }
    const object = this.pickObjectAt(clientX, clientY);
    this.tree.selectObject(object ? object.uuid : null);
  }

  /** While laying a face on the floor, the marker follows the face under the pointer. */
  hoverPlaceOnFace(clientX, clientY) {
    if (!this.model.loadedRoot) return;
    const face = this.pickFaceAt(clientX, clientY);
    const marker = this.hoverMarker;
    marker.visible = Boolean(face);
    if (!face) return;
    marker.position.copy(face.point);
    marker.scale.setScalar(Math.max(0.007 * this.model.sceneSize(0), 0.0015));
    marker.material.color.setHex(PLACE_FACE_HOVER_COLOR);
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
  /** The texels of the studio room drawn in software at this start, once, to keep (else null). */
  getStudioRoomTexels() { return this.studio.takeRoomTexels(); }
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
      document: this.document, canvas: this.renderer.domElement, groups: this.groups,
      render: () => this.renderSingleFrame(), renderIfStale: () => this.frameLoop.renderIfStale(),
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
    this.tree.dispose();
    this.pivot.modelCleared();
    this.scaleReference.dispose();
    this.printBed.clear();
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

/** Whether ambient occlusion goes over the frame: a model shown in "pbr", "clay" or "solid-wire". */
function occlusionApplies(viewer) {
  return Boolean(viewer.model.loadedRoot) && viewer.shading.occlusionApplies() && !viewer.lightFirstFrame.active
    && viewer.ssao.isActive();
}

function renderOcclusion(viewer, frame) {
  if (frame.standIn || !occlusionApplies(viewer)) return;
  viewer.ssao.render(frame.renderer, frame.scene, frame.camera, Math.max(viewer.model.sceneSize(0), 0.01),
    auxiliaryGroups(viewer.groups), frame.renderer.clippingPlanes, { depthDrawn: frame.occlusionDepthDrawn });
}

/** Whether the renderer rasterizes in software (SwiftShader, llvmpipe, softpipe). */
function rendersInSoftware(renderer) {
  try {
    const gl = renderer.getContext();
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = `${gl.getParameter(gl.RENDERER)} ${info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : ''}`;
    return /swiftshader|llvmpipe|softpipe|software/i.test(name);
  } catch {
    return false;
  }
}

/**
 * What a frame drawn in steps draws in pieces: the shown model's visible renderables, of them
 * the opaque meshes, and the groups that are not the model.
 */
function piecewisePlan(viewer) {
  const model = [];
  viewer.model.loadedRoot.traverseVisible((object) => {
    if (object.isMesh || object.isLine || object.isPoints || object.isSprite) model.push(object);
  });
  const meshes = model.filter((object) => object.isMesh && !object.isInstancedMesh && object.geometry?.attributes.position
    && [].concat(object.material).every((material) => material && !material.transparent));
  const outside = Object.entries(viewer.groups).filter(([name]) => name !== 'modelPivot').map(([, group]) => group);
  const { renderer, scene } = viewer;
  const occlusionDepth = occlusionApplies(viewer)
    ? (frame, first) => viewer.ssao.renderDepth(renderer, scene, frame.camera, auxiliaryGroups(viewer.groups),
      renderer.clippingPlanes, first)
    : null;
  return { model, meshes, outside, occlusionDepth };
}

// Frames are drawn on demand: any command the Viewer takes may change what is shown, so each
// one asks for a frame after it ran (and, when it returns a promise, again once that settles).
// Queries, the per-frame step and the frame-drawing operations themselves are left as they are.
// Commands that only move the view leave the shadow maps as they are.
const NO_FRAME_NEEDED = /^(constructor|on|invalidate|nextFrameDrawn|get[A-Z].*|is[A-Z].*|can[A-Z].*|has[A-Z].*|activeTool|findObjectByUuid|viewportSize|viewportAspect|pixelRatio|advanceFrame|renderSingleFrame|captureThumbnailDataUrl|dispose)$/;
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
