// Fly mode of the Viewer: the orbit controls step aside and held keys move the perspective
// camera. Installed on Viewer.prototype; `this` is the Viewer.
import { Vector3 } from 'three';

const TEXT_ENTRY_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);
const forward = new Vector3();

export const flyModeMethods = {
  isFlyMode() {
    return this.flyMode;
  },

  setFlyMode(on) {
    const flying = !!on;
    if (flying === this.flyMode) return;
    if (flying) {
      this.setProjection(false);
      this.fly.begin(this.perspCamera);
      this.pointerPress.active = false;
      this.controls.enabled = false;
      this.cameraAnimation.cancel();
    } else {
      this.fly.releaseAll();
      this.controls.enabled = true;
      const lead = Math.max(0.65 * this.sceneSize(), 1);
      this.perspCamera.getWorldDirection(forward);
      this.controls.target.copy(this.perspCamera.position).addScaledVector(forward, lead);
      this.controls.update();
    }
    this.flyMode = flying;
    this.callbacks.onFlyModeChange?.(flying);
  },

  updateFly(dtSeconds) {
    this.fly.move(this.perspCamera, dtSeconds, Math.max(this.sceneSize(), 0.1), this.controls.target);
  },

  onWindowKeyDown(event) {
    if (!this.flyMode) return;
    if (TEXT_ENTRY_TAGS.has(this.document.activeElement?.tagName)) return;
    this.fly.keys.add(event.code);
  },

  onWindowKeyUp(event) {
    this.fly.keys.delete(event.code);
  },

  onWindowBlur() {
    this.fly.releaseAll();
  },
};
