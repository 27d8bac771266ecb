// The Viewer: the one object that shows a model in the viewport. It owns renderer, scene,
// cameras, controls and the shown model; its companions in this folder add their operations to
// the prototype and share its state through the instance.
import {
  ACESFilmicToneMapping, Box3, BufferGeometry, Float32BufferAttribute, Line, LineBasicMaterial, Mesh,
  MeshBasicMaterial, PCFShadowMap, Quaternion, Raycaster, Scene, SphereGeometry, Timer, Vector2, Vector3,
  WebGLRenderer,
} from 'three';
import { cameraControlMethods } from './camera-controls.js';
import { FlyController } from './fly-controller.js';
import { flyModeMethods } from './fly-mode.js';
import { frameLoopMethods } from './frame-loop.js';
import { modelLifecycleMethods } from './model-lifecycle.js';
import { pointerRoutingMethods } from './pointer-routing.js';
import { createSceneGraph } from './scene-graph.js';
import { studioMethods } from './studio.js';
import { thumbnailMethods } from './thumbnail.js';
import { createClippingState } from './view-state.js';
import { ViewCube } from './view-cube.js';
import { DEFAULT_STUDIO_PRESET } from './studio-presets.js';
import { findUnit } from '../base/units.js';

const MAX_PIXEL_RATIO = 2;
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
   * @param {object} callbacks `ViewerCallbacks`; every member is optional
   */
  constructor(container, viewCubeHost, callbacks = {}) {
    this.container = container;
    this.document = container.ownerDocument;
    this.window = this.document.defaultView;
    this.callbacks = callbacks;
    this.disposed = false;
    this.initDisplayState();
    this.initModelBookkeeping();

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

    this.createCameras(width / height);
    this.timer = new Timer();
    this.timer.connect(this.document);
    this.raycaster = new Raycaster();
    this.pointerNDC = new Vector2();
    this.pointerPress = { active: false, x: 0, y: 0 };
    this.lookFrom = { x: 0, y: 0 };
    this.fly = new FlyController();
    this.createStudio();

    Object.assign(this, createSceneGraph(this.scene));
    const { helpersGroup } = this;
    helpersGroup.add(this.infiniteGrid.mesh, this.studioFloor.shadowCatcher, this.studioFloor.contactShadow);

    this.hoverMarker = hoverMarker(HOVER_COLOR);
    this.hoverMarkerB = hoverMarker(SECOND_VIEW_HOVER_COLOR);
    this.distancePreviewLine = previewLine();
    this.measureGroup.add(this.hoverMarker, this.distancePreviewLine);
    this.splitPivotB.add(this.hoverMarkerB);
    for (const helper of [this.hoverMarker, this.hoverMarkerB, this.distancePreviewLine]) {
      this.sharedMaterials.add(helper.material);
    }

    this.viewCube = new ViewCube(viewCubeHost, (view) => this.setPresetView(view), this.pixelRatio());
    this.layoutStudioFloor(10);
    this.setEnvPreset(DEFAULT_STUDIO_PRESET);
    this.listen();
    this.startFrameLoop();
  }

  initDisplayState() {
    this.shadingMode = 'pbr';
    this.matcapId = 'kestrune';
    this.showEdges = false;
    this.showGrid = true;
    this.showAxes = true;
    this.showBBox = false;
    this.showShadows = true;
    this.doubleSided = true;
    this.autoRotate = false;
    this.contactShadowEnabled = true;
    this.toonOutlineEnabled = false;
    this.flyMode = false;
    this.gridStepLabel = '';
    this.clippingState = createClippingState();
  }

  initModelBookkeeping() {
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
    this.sharedMaterials = new Set();
    this.currentStats = null;
    this.currentBBox = new Box3();
    this.baseBBox = new Box3();
    this.sceneBvh = null;
    this.selectedUuid = null;
    this.upAxis = 'y';
    this.unit = 'mm';
    this.sourceUnit = 'mm';
    this.userScale = 1;
    this.userRotQuat = new Quaternion();
    this.pivotPreset = 'original';
    this.rawFileOriginWorld = new Vector3();
    this.activePivotWorld = new Vector3();
    this.modelHasTextures = false;
    this.scratchSize = new Vector3();
  }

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

  getSelectedUuid() {
    return this.selectedUuid;
  }

  getShadingMode() {
    return this.shadingMode;
  }

  getClippingState() {
    return { ...this.clippingState };
  }

  /** Display unit and the unit of the file's numbers; an unknown code leaves that unit as it is. */
  setUnits(displayUnit, sourceUnit) {
    if (findUnit(displayUnit)) this.unit = displayUnit;
    if (findUnit(sourceUnit)) this.sourceUnit = sourceUnit;
  }

  listen() {
    const canvas = this.renderer.domElement;
    this.listeners = [
      [canvas, 'pointerdown', (event) => this.onCanvasPointerDown(event), { capture: true }],
      [canvas, 'pointermove', (event) => this.onCanvasPointerMove(event)],
      [canvas, 'pointerup', (event) => this.onCanvasPointerUp(event)],
      [canvas, 'pointercancel', () => this.onCanvasPointerCancel()],
      [this.window, 'keydown', (event) => this.onWindowKeyDown(event)],
      [this.window, 'keyup', (event) => this.onWindowKeyUp(event)],
      [this.window, 'blur', () => this.onWindowBlur()],
    ];
    for (const [target, type, listener, options] of this.listeners) target.addEventListener(type, listener, options);
    this.resizeObserver = new this.window.ResizeObserver(() => this.handleResize());
    this.resizeObserver.observe(this.container);
  }

  handleResize() {
    const { width, height } = this.viewportSize();
    this.resizeCameras(width / height);
    this.renderer.setPixelRatio(this.pixelRatio());
    this.renderer.setSize(width, height);
  }

  dispose() {
    if (this.disposed) return;
    this.disposed = true;
    this.stopFrameLoop();
    this.timer.disconnect();
    this.resizeObserver.disconnect();
    for (const [target, type, listener, options] of this.listeners) target.removeEventListener(type, listener, options);
    this.clearModel(true);
    for (const material of this.sharedMaterials) material.dispose();
    for (const helper of [this.hoverMarker, this.hoverMarkerB, this.distancePreviewLine]) helper.geometry.dispose();
    this.disposeStudio();
    this.viewCube.dispose();
    this.controls.dispose();
    this.renderer.dispose();
    this.renderer.domElement.remove();
    this.labelOverlay.remove();
  }
}

Object.assign(
  Viewer.prototype,
  cameraControlMethods,
  flyModeMethods,
  frameLoopMethods,
  modelLifecycleMethods,
  pointerRoutingMethods,
  studioMethods,
  thumbnailMethods,
);
