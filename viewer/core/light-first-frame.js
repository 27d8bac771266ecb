// The first frame of a huge model is drawn without the model's shadow casting and without
// ambient occlusion: in software rendering each of those passes costs about as much as drawing
// the model itself. The full frame follows shortly after that first one is on screen, unless
// another frame that drew the shadows came first.

/** From this many triangles a newly shown model's first frame is the light one. */
export const LIGHT_FIRST_FRAME_TRIANGLES = 1000000;
// Time for the light frame to reach the screen and for waiting input to run before the full one.
const FULL_FRAME_DELAY_MS = 300;

export class LightFirstFrame {
  /**
   * @param {object} context
   * @param {import('./frame-loop.js').FrameLoop} context.frameLoop
   * @param {Window} context.window
   */
  constructor({ frameLoop, window }) {
    this.frameLoop = frameLoop;
    this.window = window;
    this.casters = [];
    this.generation = 0;
    this.timer = null;
    this.active = false;
  }

  /** A model of `triangles` triangles under `root` was just shown. */
  begin(root, triangles) {
    this.end();
    if (!(triangles >= LIGHT_FIRST_FRAME_TRIANGLES)) return;
    root.traverse((object) => {
      if (!object.isMesh || !object.castShadow) return;
      object.castShadow = false;
      this.casters.push(object);
    });
    this.active = true;
    const generation = this.generation;
    this.frameLoop.nextFrameDrawn().then(() => {
      if (generation !== this.generation) return;
      this.end();
      const shadowFrames = this.frameLoop.shadowFrames;
      this.timer = this.window.setTimeout(() => {
        this.timer = null;
        if (this.frameLoop.shadowFrames === shadowFrames) this.frameLoop.invalidate();
      }, FULL_FRAME_DELAY_MS);
    });
  }

  /** Gives the meshes their shadows back; a pending full frame is no longer needed. */
  end() {
    this.generation += 1;
    for (const mesh of this.casters) mesh.castShadow = true;
    this.casters = [];
    this.active = false;
    if (this.timer !== null) this.window.clearTimeout(this.timer);
    this.timer = null;
  }
}
