// One step per display refresh: the Viewer's per-frame work, then a frame drawn through the
// render passes only when something changed (the camera moved, or the Viewer asked for one),
// the work after drawing and the metrics report (twice a second). Shadow maps are drawn again
// only with frames that were asked for, never for a camera move alone. A huge model in software
// rendering is drawn in steps over several refreshes (chunked-frame.js) once the camera rests,
// and as a light stand-in while it moves (motion-stand-in.js).
import { Timer } from 'three';
import { ChunkedFrame } from './chunked-frame.js';
import { MotionStandIn } from './motion-stand-in.js';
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
   * @param {{ applies(): boolean, plan(): object }} [context.piecewise] whether frames are drawn
   *   in steps now, and what of the scene they draw in pieces (see ChunkedFrame.begin)
   */
  constructor({ renderer, scene, document, camera, advance, afterRender, emit, piecewise = null }) {
    this.renderer = renderer;
    this.window = document.defaultView;
    this.camera = camera;
    this.advance = advance;
    this.afterRender = afterRender;
    this.emit = emit;
    this.timer = new Timer();
    this.timer.connect(document);
    this.passes = new RenderPassList({ onChange: () => this.invalidate() });
    // The record every pass receives; `drawCalls` is what the scene pass drew, `standIn` marks
    // a moving huge model's stand-in frame, `occlusionDepthDrawn` a frame drawn in steps.
    this.frameRecord = { renderer, scene, camera: null, drawCalls: 0, standIn: false, occlusionDepthDrawn: false };
    this.passes.add({ id: 'scene', order: PASS_ORDER.scene, render: renderScene });
    this.metricsFrames = 0;
    this.metricsSince = 0;
    if (renderer.shadowMap) renderer.shadowMap.autoUpdate = false;
    this.dirty = true;
    this.shadowsDirty = true;
    this.renderCount = 0;
    // Frames that drew the shadow maps again.
    this.shadowFrames = 0;
    this.drawnCamera = new Float64Array(32);
    // The camera as the last refresh saw it: a huge model is drawn as a stand-in while it changes.
    this.seenCamera = new Float64Array(32);
    this.waiting = [];
    this.piecewise = piecewise;
    this.chunked = null;
    // A frame drawn in steps is owed (the scene changed since the last complete picture).
    this.owed = false;
  }

  /**
   * Asks for a frame at the next display refresh; `shadows` false when only the view changed
   * (the shadow maps do not depend on the camera).
   */
  invalidate({ shadows = true } = {}) {
    this.dirty = true;
    if (shadows) this.shadowsDirty = true;
  }

  /**
   * Resolves once the next complete frame has been drawn: one is asked for, unless a frame drawn
   * in steps is already on its way (nothing changed since it began, so it shows the scene as is).
   */
  nextFrameDrawn() {
    if (!this.owed && !this.chunked?.running) this.invalidate({ shadows: false });
    return new Promise((resolve) => this.waiting.push(resolve));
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
    if (this.piecewise?.applies()) this.stepFrame();
    else if (this.stale()) {
      this.chunked?.cancel();
      this.owed = false;
      this.render();
      this.shown();
    }
    this.countFrame(time);
  }

  /** A complete picture is on the canvas. */
  shown() {
    this.afterRender();
    this.metricsFrames++;
    for (const resolve of this.waiting.splice(0)) resolve();
  }

  /**
   * One refresh of a frame drawn in steps. A change (or a camera move) stops the complete frame
   * under way; while the camera moves each refresh asks for a stand-in frame, and once it rests
   * the complete frame starts again. A new frame starts only when the GPU is done with the last
   * step, and a stand-in under way is finished first (it takes two refreshes).
   */
  stepFrame() {
    const camera = this.camera();
    const moving = this.cameraChanged(camera);
    const moved = this.cameraMoved(camera);
    this.chunked ??= new ChunkedFrame({ renderer: this.renderer, scene: this.frameRecord.scene });
    if (moved || this.dirty) {
      if (!this.chunked.standIn) this.chunked.cancel();
      this.owed = true;
      this.dirty = false;
    }
    if (this.owed && !this.chunked.running && this.chunked.idle()) {
      this.frameRecord.camera = camera;
      if (moving) this.beginStandIn(camera);
      else {
        this.owed = false;
        this.rememberCamera(camera);
        this.chunked.begin({
          ...this.piecewise.plan(), frame: this.frameRecord, shadows: this.shadowsDirty && Boolean(this.renderer.shadowMap),
          finish: (frame) => this.passes.run(frame, { except: 'scene' }),
        });
      }
    }
    const standIn = this.chunked.standIn;
    const state = this.chunked.advance();
    if (state === 'shadows') {
      this.shadowsDirty = false;
      this.shadowFrames++;
    } else if (state === 'complete') {
      this.renderCount++;
      this.afterRender();
      this.metricsFrames++;
      if (!standIn) for (const resolve of this.waiting.splice(0)) resolve();
    }
  }

  /** The moving camera's frame: the stand-in of the pieced meshes and the passes that stay cheap. */
  beginStandIn(camera) {
    this.standIn ??= new MotionStandIn();
    const { meshes } = this.piecewise.plan();
    this.chunked.beginStandIn({
      frame: this.frameRecord,
      draw: (target) => this.standIn.draw(this.renderer, this.frameRecord.scene, camera, meshes, target),
      finish: (frame) => this.passes.run(frame, { except: 'scene' }),
    });
  }

  /** Whether the camera's pose or projection differs from the last refresh's (and notes it). */
  cameraChanged(camera) {
    const seen = this.seenCamera;
    const { pose, projection } = cameraMatrices(camera);
    if (!pose || !projection) return false;
    let changed = false;
    for (let i = 0; i < 16; i++) {
      if (differs(seen[i], pose[i]) || differs(seen[16 + i], projection[i])) changed = true;
    }
    seen.set(pose, 0);
    seen.set(projection, 16);
    return changed;
  }

  /** Whether the canvas no longer shows the current scene: a frame was asked for, or the camera moved. */
  stale() {
    return this.dirty || this.owed || Boolean(this.chunked?.running) || this.cameraMoved(this.camera());
  }

  /** Draws a frame only when the canvas is out of date (its drawing buffer is kept between frames). */
  renderIfStale() {
    if (this.stale()) this.render();
  }

  /**
   * Whether the camera's pose or projection differs from the last frame's by more than a
   * change too small to see (orbit damping approaches rest without ever reaching it).
   */
  cameraMoved(camera) {
    const seen = this.drawnCamera;
    const { pose, projection } = cameraMatrices(camera);
    if (!pose || !projection) return false;
    for (let i = 0; i < 16; i++) {
      if (differs(seen[i], pose[i]) || differs(seen[16 + i], projection[i])) return true;
    }
    return false;
  }

  /** Draws one complete frame at once through every pass (captures call it directly). */
  render() {
    const camera = this.camera();
    this.frameRecord.camera = camera;
    if (this.chunked?.running || this.owed) {
      this.chunked.cancel();
      this.owed = false;
    }
    if (this.shadowsDirty && this.renderer.shadowMap) this.renderer.shadowMap.needsUpdate = true;
    if (this.shadowsDirty) this.shadowFrames++;
    this.shadowsDirty = false;
    this.dirty = false;
    this.passes.run(this.frameRecord);
    this.renderCount++;
    this.rememberCamera(camera);
  }

  /** The camera pose and projection the canvas is (or is being) drawn for. */
  rememberCamera(camera) {
    const { pose, projection } = cameraMatrices(camera);
    if (pose && projection) {
      this.drawnCamera.set(pose, 0);
      this.drawnCamera.set(projection, 16);
    }
  }

  /** The metrics twice a second; `fps` counts the frames actually drawn. */
  countFrame(time) {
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
    this.chunked?.dispose();
  }
}

const UNSEEN_CHANGE = 1e-7;
const differs = (a, b) => Math.abs(a - b) > UNSEEN_CHANGE * Math.max(1, Math.abs(a), Math.abs(b));

/** The camera's world matrix (brought up to date) and projection matrix elements. */
function cameraMatrices(camera) {
  camera.updateMatrixWorld?.();
  return { pose: camera.matrixWorld?.elements, projection: camera.projectionMatrix?.elements };
}

/** The main pass: the scene through the active camera; its draw calls are the ones reported. */
function renderScene(frame) {
  frame.renderer.render(frame.scene, frame.camera);
  frame.drawCalls = frame.renderer.info.render.calls;
}
