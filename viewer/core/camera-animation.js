// Eased camera moves: position and orbit target travel together from start to end.
import { Vector3 } from 'three';

/** Ease-out cubic: fast start, gentle arrival. */
export function easeOutCubic(t) {
  const rest = 1 - t;
  return 1 - rest * rest * rest;
}

export class CameraAnimation {
  constructor() {
    this.active = false;
    this.startTime = 0;
    this.duration = 0;
    this.fromPosition = new Vector3();
    this.toPosition = new Vector3();
    this.fromTarget = new Vector3();
    this.toTarget = new Vector3();
  }

  start(now, durationMs, fromPosition, fromTarget, toPosition, toTarget) {
    this.active = true;
    this.startTime = now;
    this.duration = durationMs;
    this.fromPosition.copy(fromPosition);
    this.fromTarget.copy(fromTarget);
    this.toPosition.copy(toPosition);
    this.toTarget.copy(toTarget);
  }

  cancel() {
    this.active = false;
  }

  /** Writes the eased pose at `now` into `position` and `target`; the move ends at t = 1. */
  step(now, position, target) {
    if (!this.active) return false;
    const t = this.duration > 0 ? Math.min(1, Math.max(0, (now - this.startTime) / this.duration)) : 1;
    const e = easeOutCubic(t);
    position.lerpVectors(this.fromPosition, this.toPosition, e);
    target.lerpVectors(this.fromTarget, this.toTarget, e);
    if (t >= 1) this.active = false;
    return true;
  }
}
