// First-person camera for fly mode: held keys move, a left-button drag turns the head.
import { Euler, Vector3 } from 'three';

const FLY_LOOK_RADIANS_PER_PIXEL = 0.0032;
export const FLY_PITCH_LIMIT = 0.49 * Math.PI;
const SPEED_PER_SIZE = 0.48;
const SHIFT_BOOST = 3;
const TARGET_LEAD = 0.5;

const forward = new Vector3();
const right = new Vector3();
const euler = new Euler(0, 0, 0, 'YXZ');

/** Distance the camera moves this frame for a scene of size n. */
export function flyStep(n, shiftHeld, dtSeconds) {
  return SPEED_PER_SIZE * n * (shiftHeld ? SHIFT_BOOST : 1) * dtSeconds;
}

export class FlyController {
  constructor() {
    this.keys = new Set();
    this.yaw = 0;
    this.pitch = 0;
    this.looking = false;
  }

  /** Takes yaw and pitch from the camera and forgets held keys. */
  begin(camera) {
    euler.setFromQuaternion(camera.quaternion, 'YXZ');
    this.yaw = euler.y;
    this.pitch = euler.x;
    this.keys.clear();
    this.looking = false;
  }

  releaseAll() {
    this.keys.clear();
    this.looking = false;
  }

  look(camera, dxPixels, dyPixels) {
    this.yaw -= dxPixels * FLY_LOOK_RADIANS_PER_PIXEL;
    this.pitch = Math.min(FLY_PITCH_LIMIT, Math.max(-FLY_PITCH_LIMIT, this.pitch - dyPixels * FLY_LOOK_RADIANS_PER_PIXEL));
    euler.set(this.pitch, this.yaw, 0, 'YXZ');
    camera.quaternion.setFromEuler(euler);
  }

  /** Moves the camera by the held keys and keeps `target` 0.5 n ahead of it. */
  move(camera, dtSeconds, n, target) {
    const keys = this.keys;
    const step = flyStep(n, keys.has('ShiftLeft') || keys.has('ShiftRight'), dtSeconds);
    camera.getWorldDirection(forward);
    right.set(1, 0, 0).applyQuaternion(camera.quaternion);
    const position = camera.position;
    if (keys.has('KeyW') || keys.has('ArrowUp')) position.addScaledVector(forward, step);
    if (keys.has('KeyS') || keys.has('ArrowDown')) position.addScaledVector(forward, -step);
    if (keys.has('KeyD')) position.addScaledVector(right, step);
    if (keys.has('KeyA')) position.addScaledVector(right, -step);
    if (keys.has('KeyE')) position.y += step;
    if (keys.has('KeyQ')) position.y -= step;
    target.copy(position).addScaledVector(forward, TARGET_LEAD * n);
  }
}
