// One step per display refresh: camera move, controls or fly, grid step, render, view cube and
// the metrics report (twice a second). Nothing here allocates per frame. Installed on Viewer.prototype.

const MAX_FRAME_DELTA_S = 0.1;
const METRICS_INTERVAL_MS = 500;

export const frameLoopMethods = {
  startFrameLoop() {
    this.metricsFrames = 0;
    this.metricsSince = this.window.performance.now();
    this.renderer.setAnimationLoop((time) => this.frame(time));
  },

  stopFrameLoop() {
    this.renderer.setAnimationLoop(null);
  },

  frame(time) {
    this.timer.update(time);
    const dt = Math.min(this.timer.getDelta(), MAX_FRAME_DELTA_S);
    this.cameraAnimation.step(time, this.activeCamera.position, this.controls.target);
    if (this.flyMode) this.updateFly(dt);
    else this.controls.update(dt);
    if (this.showGrid) {
      const label = this.infiniteGrid.updateAdaptiveStep(this.viewingDistance(), this.unit, this.sourceUnit);
      if (label !== this.gridStepLabel) {
        this.gridStepLabel = label;
        this.callbacks.onGridStepChange?.(label);
      }
    }
    this.renderSingleFrame();
    this.viewCube.sync(this.activeCamera.quaternion);
    this.countFrame(time);
  },

  /** Renders one complete frame at once (captures call it directly). */
  renderSingleFrame() {
    this.renderer.render(this.scene, this.activeCamera);
    this.lastDrawCalls = this.renderer.info.render.calls;
  },

  countFrame(time) {
    this.metricsFrames++;
    const elapsed = time - this.metricsSince;
    if (elapsed < METRICS_INTERVAL_MS) return;
    const fps = Math.round((this.metricsFrames * 1000) / elapsed);
    this.metricsFrames = 0;
    this.metricsSince = time;
    const { memory } = this.renderer.info;
    this.callbacks.onMetricsTick?.({
      fps, drawCalls: this.lastDrawCalls, geometries: memory.geometries, textures: memory.textures,
    });
  },
};
