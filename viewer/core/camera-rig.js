// The Viewer's two cameras and the orbit controls: framing, standard views, eased moves, the
// projection switch, auto-rotation, the camera state record and the hand-over to fly mode.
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

const DEFAULT_BOX = defaultFramingBox();
const objectBox = new Box3();
const presetPosition = new Vector3();
const presetTarget = new Vector3();
const forward = new Vector3();

const isFinitePoint = (v) => Number.isFinite(v.x) && Number.isFinite(v.y) && Number.isFinite(v.z);

export class CameraRig {
  /**
   * @param {object} context
   * @param {HTMLCanvasElement} context.canvas the surface the orbit controls listen on
   * @param {number} context.aspect the viewport aspect at start
   * @param {() => number} context.viewportAspect the current viewport aspect
   * @param {() => number} context.now the clock camera moves are timed with (ms)
   * @param {() => Box3 | null} context.modelBox the shown model's box, or null without a model
   * @param {() => number} context.sceneSize the model diagonal (a default without a model)
   */
  constructor({ canvas, aspect, viewportAspect, now, modelBox, sceneSize }) {
    this.viewportAspect = viewportAspect;
    this.now = now;
    this.modelBox = modelBox;
    this.sceneSize = sceneSize;
    this.perspCamera = new PerspectiveCamera(FIELD_OF_VIEW_DEG, aspect, 0.01, 10000);
    this.perspCamera.position.set(4, 3, 5);
    this.orthoCamera = new OrthographicCamera(-5, 5, 5, -5, -10000, 10000);
    this.orthoCamera.position.copy(this.perspCamera.position);
    this.activeCamera = this.perspCamera;
    const controls = new OrbitControls(this.perspCamera, canvas);
    controls.enableDamping = true;
    controls.dampingFactor = 0.075;
    controls.rotateSpeed = 0.85;
    controls.zoomSpeed = 1.1;
    controls.panSpeed = 0.85;
    controls.screenSpacePanning = true;
    this.controls = controls;
    this.animation = new CameraAnimation();
    this.framing = createFraming();
    this.autoRotate = false;
  }

  isOrthographic() {
    return this.activeCamera === this.orthoCamera;
  }

  /** The orbit target (the point the camera looks at and orbits around). */
  get target() {
    return this.controls.target;
  }

  framingBox() {
    return this.modelBox() ?? DEFAULT_BOX;
  }

  /** Camera–target distance, or the distance an orthographic view corresponds to. */
  viewingDistance() {
    if (this.isOrthographic()) return orthographicViewingDistance(this.orthoCamera);
    return this.activeCamera.position.distanceTo(this.controls.target);
  }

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
  }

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
    this.animation.cancel();
    this.activeCamera.position.copy(framing.position);
    this.controls.target.copy(framing.target);
    this.controls.update();
  }

  setPresetView(name) {
    if (!isPresetView(name)) return;
    const box = this.framingBox();
    if (box.isEmpty()) return;
    presetViewPosition(box, name, presetPosition, presetTarget);
    this.animateCameraTo(presetPosition, presetTarget, CAMERA_MOVE_MS);
  }

  animateCameraTo(position, target, durationMs = CAMERA_MOVE_MS) {
    if (!isFinitePoint(position) || !isFinitePoint(target)) return;
    const duration = Number.isFinite(durationMs) ? durationMs : CAMERA_MOVE_MS;
    this.animation.start(this.now(), duration, this.activeCamera.position, this.controls.target, position, target);
  }

  cancelAnimation() {
    this.animation.cancel();
  }

  /** Advances a running camera move to `time` (ms). */
  stepAnimation(time) {
    this.animation.step(time, this.activeCamera.position, this.controls.target);
  }

  /** The orbit controls' per-frame update (damping and auto-rotation need it). */
  update(dtSeconds) {
    this.controls.update(dtSeconds);
  }

  setAutoRotate(on) {
    this.autoRotate = !!on;
    this.controls.autoRotate = this.autoRotate;
    this.controls.autoRotateSpeed = AUTO_ROTATE_SPEED;
  }

  /** Hands the perspective camera to fly mode: orbiting and camera moves stop. */
  beginFly() {
    this.setProjection(false);
    this.controls.enabled = false;
    this.animation.cancel();
    return this.perspCamera;
  }

  /** Takes the camera back from fly mode with the orbit target `lead` straight ahead. */
  endFly(lead) {
    this.controls.enabled = true;
    this.perspCamera.getWorldDirection(forward);
    this.controls.target.copy(this.perspCamera.position).addScaledVector(forward, lead);
    this.controls.update();
  }

  getCameraState() {
    return {
      position: this.activeCamera.position.toArray(),
      target: this.controls.target.toArray(),
      isOrtho: this.isOrthographic(),
      orthoZoom: this.orthoCamera.zoom,
    };
  }

  /** Puts the camera back where a `CameraState` says; a record without usable points is ignored. */
  restoreCameraState(state) {
    if (!isRestorableCameraState(state)) return;
    this.animation.cancel();
    this.setProjection(!!state.isOrtho);
    this.activeCamera.position.fromArray(state.position);
    this.controls.target.fromArray(state.target);
    if (state.isOrtho && Number.isFinite(state.orthoZoom) && state.orthoZoom > 0) {
      this.orthoCamera.zoom = state.orthoZoom;
      this.orthoCamera.updateProjectionMatrix();
    }
    this.controls.update();
  }

  /** Keeps both cameras matched to a new viewport aspect. */
  resize(aspect) {
    this.perspCamera.aspect = aspect;
    this.perspCamera.updateProjectionMatrix();
    const halfHeight = (this.orthoCamera.top - this.orthoCamera.bottom) / 2;
    this.orthoCamera.left = -halfHeight * aspect;
    this.orthoCamera.right = halfHeight * aspect;
    this.orthoCamera.updateProjectionMatrix();
  }

  dispose() {
    this.controls.dispose();
  }
}
