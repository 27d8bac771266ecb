// One step per display refresh: the Viewer's per-frame work, the render passes, the work after
// drawing and the metrics report (twice a second). Nothing here allocates per frame.
import { Timer } from 'three';
import { PASS_ORDER, RenderPassList } from './render-passes.js';

const MAX_FRAME_DELTA_S = 0.1;
const METRICS_INTERVAL_MS = 500;

export class FrameLoop {
  /**
   * @param {object} context
   * @param {import('three').WebGLRenderer} context.renderer
   * @param {import('three').Scene} context.scene
   * @param {Document} context.document the timer ignores the time this document spends hidden
   * @param {() => import('three').Camera} context.camera the active camera
   * @param {(time: number, dtSeconds: number) => void} context.advance work before drawing
   * @param {() => void} context.afterRender work after drawing (view cube, labels)
   * @param {(name: string, payload: unknown) => void} context.emit
   */
  constructor({ renderer, scene, document, camera, advance, afterRender, emit }) {
    this.renderer = renderer;
    this.window = document.defaultView;
    this.camera = camera;
    this.advance = advance;
    this.afterRender = afterRender;
    this.emit = emit;
    this.timer = new Timer();
    this.timer.connect(document);
    this.passes = new RenderPassList();
    // The record every pass receives; `drawCalls` is what the scene pass drew.
    this.frameRecord = { renderer, scene, camera: null, drawCalls: 0 };
    this.passes.add({ id: 'scene', order: PASS_ORDER.scene, render: renderScene });
    this.metricsFrames = 0;
    this.metricsSince = 0;
  }

  start() {
    this.metricsFrames = 0;
    this.metricsSince = this.window.performance.now();
    this.renderer.setAnimationLoop((time) => this.frame(time));
  }

  stop() {
    this.renderer.setAnimationLoop(null);
  }

  frame(time) {
    this.timer.update(time);
    const dt = Math.min(this.timer.getDelta(), MAX_FRAME_DELTA_S);
    this.advance(time, dt);
    this.render();
    this.afterRender();
    this.countFrame(time);
  }

  /** Draws one complete frame at once through every pass (captures call it directly). */
  render() {
    this.frameRecord.camera = this.camera();
    this.passes.run(this.frameRecord);
  }

  countFrame(time) {
    this.metricsFrames++;
    const elapsed = time - this.metricsSince;
    if (elapsed < METRICS_INTERVAL_MS) return;
    const fps = Math.round((this.metricsFrames * 1000) / elapsed);
    this.metricsFrames = 0;
    this.metricsSince = time;
    const { memory } = this.renderer.info;
    this.emit('metrics', {
      fps, drawCalls: this.frameRecord.drawCalls, geometries: memory.geometries, textures: memory.textures,
    });
  }

  dispose() {
    this.stop();
    this.timer.disconnect();
  }
}

/** The main pass: the scene through the active camera; its draw calls are the ones reported. */
function renderScene(frame) {
  frame.renderer.render(frame.scene, frame.camera);
  frame.drawCalls = frame.renderer.info.render.calls;
}
