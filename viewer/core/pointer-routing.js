// Pointer input on the viewport canvas. The press handler runs in the capture phase, before the
// orbit controls see the event. A release counts as a click only within 4 pixels of its press;
// anything longer was an orbit drag. Installed on Viewer.prototype; `this` is the Viewer.

const CLICK_TOLERANCE_PX = 4;

/** True when a left-button release lies within the click tolerance of its press. */
function isClickRelease(press, event) {
  if (!press.active || event.button !== 0) return false;
  return Math.hypot(event.clientX - press.x, event.clientY - press.y) <= CLICK_TOLERANCE_PX;
}

export const pointerRoutingMethods = {
  onCanvasPointerDown(event) {
    const press = this.pointerPress;
    press.active = true;
    press.x = event.clientX;
    press.y = event.clientY;
    this.cameraAnimation.cancel();
    if (this.flyMode && event.button === 0) {
      this.fly.looking = true;
      this.lookFrom.x = event.clientX;
      this.lookFrom.y = event.clientY;
    }
  },

  onCanvasPointerMove(event) {
    if (!this.fly.looking) return;
    this.fly.look(this.perspCamera, event.clientX - this.lookFrom.x, event.clientY - this.lookFrom.y);
    this.lookFrom.x = event.clientX;
    this.lookFrom.y = event.clientY;
  },

  onCanvasPointerUp(event) {
    const press = this.pointerPress;
    if (this.fly.looking) {
      this.fly.looking = false;
      press.active = false;
      event.stopPropagation();
      return;
    }
    const click = isClickRelease(press, event) && !!this.loadedRoot;
    press.active = false;
    if (click) this.setPointerNdc(event.clientX, event.clientY);
  },

  onCanvasPointerCancel() {
    this.pointerPress.active = false;
    this.fly.looking = false;
  },

  /** Normalized device coordinates of a client point on the canvas, kept in `pointerNDC`. */
  setPointerNdc(clientX, clientY) {
    const rect = this.renderer.domElement.getBoundingClientRect();
    this.pointerNDC.set(
      ((clientX - rect.left) / Math.max(rect.width, 1)) * 2 - 1,
      1 - ((clientY - rect.top) / Math.max(rect.height, 1)) * 2,
    );
  },
};
