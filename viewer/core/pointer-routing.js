// Pointer input on the viewport canvas. The press handler runs in the capture phase, before the
// orbit controls see the event. A release counts as a click only within 4 pixels of its press;
// anything longer was an orbit drag. Clicks and moves go on to the tool that is active (measuring,
// placing notes), if any.
import { Raycaster, Vector2 } from 'three';

const CLICK_TOLERANCE_PX = 4;

/** True when a left-button release lies within the click tolerance of its press. */
function isClickRelease(press, event) {
  if (!press.active || event.button !== 0) return false;
  return Math.hypot(event.clientX - press.x, event.clientY - press.y) <= CLICK_TOLERANCE_PX;
}

export class PointerRouter {
  /**
   * @param {object} context
   * @param {HTMLCanvasElement} context.canvas
   * @param {import('./fly-mode.js').FlyMode} context.flight takes presses, moves and releases while flying
   * @param {() => void} context.cancelCameraMove a press stops a running camera move
   * @param {() => boolean} context.hasModel clicks count only while a model is shown
   * @param {(clientX: number, clientY: number) => void} [context.click] a left click on the
   *   shown model's view (a release within the tolerance of its press)
   * @param {(clientX: number, clientY: number) => void} [context.move] the pointer moved over the
   *   shown model while not flying
   */
  constructor({ canvas, flight, cancelCameraMove, hasModel, click = () => {}, move = () => {} }) {
    this.canvas = canvas;
    this.flight = flight;
    this.cancelCameraMove = cancelCameraMove;
    this.hasModel = hasModel;
    this.click = click;
    this.move = move;
    this.raycaster = new Raycaster();
    this.pointerNDC = new Vector2();
    this.press = { active: false, x: 0, y: 0 };
    this.listeners = [
      ['pointerdown', (event) => this.onPointerDown(event), { capture: true }],
      ['pointermove', (event) => this.onPointerMove(event)],
      ['pointerup', (event) => this.onPointerUp(event)],
      ['pointercancel', () => this.onPointerCancel()],
    ];
    for (const [type, listener, options] of this.listeners) canvas.addEventListener(type, listener, options);
  }

  onPointerDown(event) {
    const press = this.press;
    press.active = true;
    press.x = event.clientX;
    press.y = event.clientY;
    this.cancelCameraMove();
    this.flight.press(event);
  }

  onPointerMove(event) {
    this.flight.move(event);
    if (!this.flight.active && this.hasModel()) this.move(event.clientX, event.clientY);
  }

  onPointerUp(event) {
    const press = this.press;
    if (this.flight.release()) {
      press.active = false;
      event.stopPropagation();
      return;
    }
    const click = isClickRelease(press, event) && this.hasModel();
    press.active = false;
    if (!click) return;
    this.setPointerNdc(event.clientX, event.clientY);
    this.click(event.clientX, event.clientY);
  }

  onPointerCancel() {
    this.press.active = false;
    this.flight.release();
  }

  /** Forgets a press in progress (fly mode turned on under it). */
  cancelPress() {
    this.press.active = false;
  }

  /** Normalized device coordinates of a client point on the canvas, kept in `pointerNDC`. */
  setPointerNdc(clientX, clientY) {
    const rect = this.canvas.getBoundingClientRect();
    this.pointerNDC.set(
      ((clientX - rect.left) / Math.max(rect.width, 1)) * 2 - 1,
      1 - ((clientY - rect.top) / Math.max(rect.height, 1)) * 2,
    );
  }

  dispose() {
    for (const [type, listener, options] of this.listeners) this.canvas.removeEventListener(type, listener, options);
  }
}
