// Fly mode: the orbit controls step aside, held keys move the perspective camera and a
// left-button drag turns the head. It listens to the window's keys itself.
import { FlyController } from './fly-controller.js';

const TEXT_ENTRY_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

export class FlyMode {
  /**
   * @param {object} context
   * @param {Window} context.window where held keys are read
   * @param {import('./camera-rig.js').CameraRig} context.cameras lends the camera while flying
   * @param {() => number} context.sceneSize the model diagonal (a default without a model)
   * @param {(name: string, payload: unknown) => void} context.emit
   */
  constructor({ window, cameras, sceneSize, emit }) {
    this.window = window;
    this.cameras = cameras;
    this.sceneSize = sceneSize;
    this.emit = emit;
    this.active = false;
    this.camera = null;
    this.fly = new FlyController();
    this.lookFrom = { x: 0, y: 0 };
    this.listeners = [
      ['keydown', (event) => this.onKeyDown(event)],
      ['keyup', (event) => this.fly.keys.delete(event.code)],
      ['blur', () => this.fly.releaseAll()],
    ];
    for (const [type, listener] of this.listeners) window.addEventListener(type, listener);
  }

  /** Turns fly mode on or off; true when it changed. */
  set(on) {
    const flying = !!on;
    if (flying === this.active) return false;
    if (flying) {
      this.camera = this.cameras.beginFly();
      this.fly.begin(this.camera);
    } else {
      this.fly.releaseAll();
      this.cameras.endFly(Math.max(0.65 * this.sceneSize(), 1));
      this.camera = null;
    }
    this.active = flying;
    this.emit('fly-mode', flying);
    return true;
  }

  /** Moves the camera by the held keys (once per frame while flying). */
  step(dtSeconds) {
    this.fly.move(this.camera, dtSeconds, Math.max(this.sceneSize(), 0.1), this.cameras.target);
  }

  onKeyDown(event) {
    if (!this.active) return;
    if (TEXT_ENTRY_TAGS.has(this.window.document.activeElement?.tagName)) return;
    this.fly.keys.add(event.code);
  }

  /** A press while flying: the left button starts looking. True when the press was taken. */
  press(event) {
    if (!this.active || event.button !== 0) return false;
    this.fly.looking = true;
    this.lookFrom.x = event.clientX;
    this.lookFrom.y = event.clientY;
    return true;
  }

  /** Turns the head by a pointer move while looking; true when the move was taken. */
  move(event) {
    if (!this.fly.looking) return false;
    this.fly.look(this.camera, event.clientX - this.lookFrom.x, event.clientY - this.lookFrom.y);
    this.lookFrom.x = event.clientX;
    this.lookFrom.y = event.clientY;
    return true;
  }

  /** Ends looking; true when the pointer was looking. */
  release() {
    if (!this.fly.looking) return false;
    this.fly.looking = false;
    return true;
  }

  dispose() {
    for (const [type, listener] of this.listeners) this.window.removeEventListener(type, listener);
  }
}
