// Framing numbers: how far the camera stands from a box, from which direction, and the clip
// planes that go with it. Everything is derived from the 42° vertical field of view.
import { Box3, Vector3 } from 'three';

export const FIELD_OF_VIEW_DEG = 42;
const HALF_FOV_RAD = (FIELD_OF_VIEW_DEG / 2) * Math.PI / 180;
const SIN_HALF_FOV = Math.sin(HALF_FOV_RAD);
export const TAN_HALF_FOV = Math.tan(HALF_FOV_RAD);

const FIT_DISTANCE_FACTOR = 1.18;
const PRESET_DISTANCE_FACTOR = 1.22;

export const ISO_DIRECTION = Object.freeze(new Vector3(0.75, 0.52, 0.85).normalize());

// Standard views; the small Z of "top" and "bottom" keeps the view off the camera's up vector.
const PRESET_DIRECTIONS = {
  front: new Vector3(0, 0, 1),
  back: new Vector3(0, 0, -1),
  right: new Vector3(1, 0, 0),
  left: new Vector3(-1, 0, 0),
  top: new Vector3(0, 1, 0.0008).normalize(),
  bottom: new Vector3(0, -1, 0.0008).normalize(),
  iso: ISO_DIRECTION,
};

/** The box framed when no model is shown. */
export function defaultFramingBox() {
  return new Box3(new Vector3(-2, 0, -2), new Vector3(2, 2, 2));
}

/** Radius used for framing: half the box diagonal, never below 0.001. */
function framingRadius(box) {
  return Math.max(box.min.distanceTo(box.max) / 2, 0.001);
}

/**
 * Camera placement that frames `box` from the isometric direction, with the clip planes of both
 * projections. Results are written into `out` (its vectors are reused).
 */
export function computeFraming(box, aspect, out) {
  const r = framingRadius(box);
  const distance = (r / SIN_HALF_FOV) * FIT_DISTANCE_FACTOR;
  box.getCenter(out.target);
  out.position.copy(ISO_DIRECTION).multiplyScalar(distance).add(out.target);
  out.near = Math.max(0.002 * r, 0.0001);
  out.far = Math.max(90 * r, 500);
  out.orthoHalfHeight = 1.32 * r;
  out.orthoHalfWidth = out.orthoHalfHeight * aspect;
  out.orthoNear = -25 * r;
  out.orthoFar = 50 * r;
  return out;
}

export function createFraming() {
  return {
    target: new Vector3(), position: new Vector3(),
    near: 0, far: 0, orthoHalfHeight: 0, orthoHalfWidth: 0, orthoNear: 0, orthoFar: 0,
  };
}

export function isPresetView(name) {
  return Object.hasOwn(PRESET_DIRECTIONS, name);
}

/** Camera position of a standard view of `box`, written into `outPosition`; the target is the centre. */
export function presetViewPosition(box, name, outPosition, outTarget) {
  const distance = (framingRadius(box) / SIN_HALF_FOV) * PRESET_DISTANCE_FACTOR;
  box.getCenter(outTarget);
  return outPosition.copy(PRESET_DIRECTIONS[name]).multiplyScalar(distance).add(outTarget);
}
