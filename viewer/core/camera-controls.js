// Cameras and orbit controls of the Viewer: framing, standard views, eased moves, the projection
// switch and the camera state record. Installed on Viewer.prototype; `this` is the Viewer.
import { Box3, OrthographicCamera, PerspectiveCamera, Vector3 } from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { CameraAnimation } from './camera-animation.js';
import {
  FIELD_OF_VIEW_DEG, computeFraming, createFraming, defaultFramingBox, isPresetView, presetViewPosition,
} from './camera-framing.js';
import {
  matchOrthographicToPerspective, matchPerspectiveToOrthographic, orthographicViewingDistance,
} from './projection-switch.js';
import { isRestorableCameraState } from './view-state.js';

const CAMERA_MOVE_MS = 360;
const AUTO_ROTATE_SPEED = 1.6;
const DEFAULT_SCENE_SIZE = 10;

const DEFAULT_BOX = defaultFramingBox();
const objectBox = new Box3();
const presetPosition = new Vector3();
const presetTarget = new Vector3();

const isFinitePoint = (v) => Number.isFinite(v.x) && Number.isFinite(v.y) && Number.isFinite(v.z);

export const cameraControlMethods = {
  createCameras(aspect) {
    this.perspCamera = new PerspectiveCamera(FIELD_OF_VIEW_DEG, aspect, 0.01, 10000);
    this.perspCamera.position.set(4, 3, 5);
    this.orthoCamera = new OrthographicCamera(-5, 5, 5, -5, -10000, 10000);
    this.orthoCamera.position.copy(this.perspCamera.position);
    this.activeCamera = this.perspCamera;
    const controls = new OrbitControls(this.perspCamera, this.renderer.domElement);
    controls.enableDamping = true;
    controls.dampingFactor = 0.075;
    controls.rotateSpeed = 0.85;
    controls.zoomSpeed = 1.1;
    controls.panSpeed = 0.85;
    controls.screenSpacePanning = true;
    this.controls = controls;
    this.cameraAnimation = new CameraAnimation();
    this.framing = createFraming();
  },

  isOrthographic() {
    return this.activeCamera === this.orthoCamera;
  },

  /** Model diagonal, or `fallback` when no model (or an empty one) is shown. */
  sceneSize(fallback = DEFAULT_SCENE_SIZE) {
    if (!this.loadedRoot || this.currentBBox.isEmpty()) return fallback;
    return this.currentBBox.min.distanceTo(this.currentBBox.max);
  },

  framingBox() {
    return this.loadedRoot ? this.currentBBox : DEFAULT_BOX;
  },

  /** Camera–target distance, or the distance an orthographic view corresponds to. */
  viewingDistance() {
    if (this.isOrthographic()) return orthographicViewingDistance(this.orthoCamera);
    return this.activeCamera.position.distanceTo(this.controls.target);
  },

  setProjection(orthographic) {
    if (!!orthographic === this.isOrthographic()) return;
    if (orthographic) {
      matchOrthographicToPerspective(
        this.perspCamera, this.orthoCamera, this.controls.target, this.viewportAspect(), this.sceneSize(),
      );
      this.activeCamera = this.orthoCamera;
    } else {
      matchPerspectiveToOrthographic(this.orthoCamera, this.perspCamera, this.controls.target);
      this.activeCamera = this.perspCamera;
    }
    this.controls.object = this.activeCamera;
    this.controls.update();
  },

  /** Frames the model (or `object`, or the default box) from the isometric direction. */
  fitToView(animate = true, object = null) {
    const box = object ? objectBox.setFromObject(object) : this.framingBox();
    if (box.isEmpty()) return;
    const framing = computeFraming(box, this.viewportAspect(), this.framing);
    const persp = this.perspCamera;
    persp.near = framing.near;
    persp.far = framing.far;
    persp.updateProjectionMatrix();
    const ortho = this.orthoCamera;
    ortho.top = framing.orthoHalfHeight;
    ortho.bottom = -framing.orthoHalfHeight;
    ortho.right = framing.orthoHalfWidth;
    ortho.left = -framing.orthoHalfWidth;
    ortho.zoom = 1;
    ortho.near = framing.orthoNear;
    ortho.far = framing.orthoFar;
    ortho.updateProjectionMatrix();
    if (animate) {
      this.animateCameraTo(framing.position, framing.target, CAMERA_MOVE_MS);
      return;
    }
    this.cameraAnimation.cancel();
    this.activeCamera.position.copy(framing.position);
    this.controls.target.copy(framing.target);
    this.controls.update();
  },

  setPresetView(name) {
    if (!isPresetView(name)) return;
    const box = this.framingBox();
    if (box.isEmpty()) return;
    presetViewPosition(box, name, presetPosition, presetTarget);
    this.animateCameraTo(presetPosition, presetTarget, CAMERA_MOVE_MS);
  },

  animateCameraTo(position, target, durationMs = CAMERA_MOVE_MS) {
    if (!isFinitePoint(position) || !isFinitePoint(target)) return;
    const duration = Number.isFinite(durationMs) ? durationMs : CAMERA_MOVE_MS;
    this.cameraAnimation.start(
      this.window.performance.now(), duration, this.activeCamera.position, this.controls.target, position, target,
    );
  },

  setAutoRotate(on) {
    this.autoRotate = !!on;
    this.controls.autoRotate = this.autoRotate;
    this.controls.autoRotateSpeed = AUTO_ROTATE_SPEED;
  },

  getCameraState() {
    return {
      position: this.activeCamera.position.toArray(),
      target: this.controls.target.toArray(),
      isOrtho: this.isOrthographic(),
      orthoZoom: this.orthoCamera.zoom,
    };
  },

  /** Puts the camera back where a `CameraState` says; a record without usable points is ignored. */
  restoreCameraState(state) {
    if (!isRestorableCameraState(state)) return;
    this.cameraAnimation.cancel();
    this.setProjection(!!state.isOrtho);
    this.activeCamera.position.fromArray(state.position);
    this.controls.target.fromArray(state.target);
    if (state.isOrtho && Number.isFinite(state.orthoZoom) && state.orthoZoom > 0) {
      this.orthoCamera.zoom = state.orthoZoom;
      this.orthoCamera.updateProjectionMatrix();
    }
    this.controls.update();
  },

  /** Keeps both cameras matched to a new viewport aspect. */
  resizeCameras(aspect) {
    this.perspCamera.aspect = aspect;
    this.perspCamera.updateProjectionMatrix();
    const halfHeight = (this.orthoCamera.top - this.orthoCamera.bottom) / 2;
    this.orthoCamera.left = -halfHeight * aspect;
    this.orthoCamera.right = halfHeight * aspect;
    this.orthoCamera.updateProjectionMatrix();
  },
};
