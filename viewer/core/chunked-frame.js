// A frame of a huge model drawn over several display refreshes, so that no task holds the
// interface thread (or, in a browser, the GPU thread its canvas waits for) for the whole frame:
// the shadow map, the main pass and the occlusion depth are each drawn in pieces of a bounded
// number of triangles into an offscreen picture, one step per refresh once the GPU has finished
// the step before, and the complete picture is copied onto the canvas in the last step. Until
// then the canvas keeps the previous complete picture (its drawing buffer is preserved).
import {
  Mesh, NoBlending, OrthographicCamera, PlaneGeometry, ShaderMaterial, SRGBColorSpace, UnsignedByteType, Vector2, WebGLRenderTarget,
} from 'three';

/** Triangles drawn per step: about 0.15 s of software rendering on a busy machine. */
export const PIECE_TRIANGLES = 150000;
// The layer nothing but the shadow-casting lights is on while a shadow piece is drawn.
const SHADOW_ONLY_LAYER = 31;
const SHADOW_CAMERA_MARK = 1 << 30;

const COPY_VERTEX = /* glsl */ `
void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }`;
const COPY_FRAGMENT = /* glsl */ `
uniform sampler2D tColor;
void main() { gl_FragColor = texelFetch(tColor, ivec2(gl_FragCoord.xy), 0); }`;

/** Triangles a mesh draws with its draw range: [first, end) in triangles. */
function triangleSpan(mesh) {
  const { geometry } = mesh;
  const total = Math.floor((geometry.index ? geometry.index.count : geometry.attributes.position?.count ?? 0) / 3);
  const { start, count } = geometry.drawRange;
  const first = Math.min(total, Math.ceil(start / 3));
  const end = Number.isFinite(count) ? Math.min(total, Math.floor((start + count) / 3)) : total;
  return [first, Math.max(first, end)];
}

/**
 * The next piece, each time, of meshes drawn in pieces: up to `limit` triangles as a list of
 * { mesh, start, count } in draw-range units. A mesh whose geometry another mesh also uses is
 * never split (the draw range belongs to the geometry).
 */
export class PieceCursor {
  constructor(meshes) {
    this.meshes = meshes;
    this.users = new Map();
    for (const mesh of meshes) this.users.set(mesh.geometry, (this.users.get(mesh.geometry) ?? 0) + 1);
    this.index = 0;
    this.at = null;
    this.skipEmpty();
  }

  get done() { return this.index >= this.meshes.length; }

  skipEmpty() {
    while (!this.done) {
      const [first, end] = triangleSpan(this.meshes[this.index]);
      if ((this.at ?? first) < end) return;
      this.index += 1;
      this.at = null;
    }
  }

  /** The next piece of up to `limit` triangles; an empty list once every mesh is taken. */
  take(limit) {
    const piece = [];
    let filled = 0;
    while (!this.done && filled < limit) {
      const mesh = this.meshes[this.index];
      const [first, end] = triangleSpan(mesh);
      if (this.users.get(mesh.geometry) > 1) {
        if (filled > 0 && filled + (end - first) > limit) break;
        piece.push({ mesh, start: mesh.geometry.drawRange.start, count: mesh.geometry.drawRange.count });
        filled += end - first;
        this.index += 1;
      } else {
        const from = this.at ?? first;
        const take = Math.min(end - from, limit - filled);
        piece.push({ mesh, start: 3 * from, count: 3 * take });
        filled += take;
        this.at = from + take;
        if (this.at >= end) {
          this.index += 1;
          this.at = null;
        }
      }
      this.skipEmpty();
    }
    return piece;
  }
}

/** Splits the meshes into all their pieces of up to `limit` triangles at once. */
export function splitIntoPieces(meshes, limit = PIECE_TRIANGLES) {
  const cursor = new PieceCursor(meshes);
  const pieces = [];
  while (!cursor.done) pieces.push(cursor.take(limit));
  return pieces;
}

export class ChunkedFrame {
  /**
   * @param {object} context
   * @param {import('three').WebGLRenderer} context.renderer
   * @param {import('three').Scene} context.scene
   */
  constructor({ renderer, scene }) {
    this.renderer = renderer;
    this.scene = scene;
    const gl = renderer.getContext();
    this.gl = gl;
    const samples = gl.getContextAttributes?.()?.antialias ? 4 : 0;
    this.target = new WebGLRenderTarget(1, 1, {
      type: UnsignedByteType, depthBuffer: true, stencilBuffer: true, samples, colorSpace: SRGBColorSpace,
    });
    // Drawn as the canvas is: three.js tone-maps and encodes into its colour space only for the
    // canvas and for targets marked as this one; the bytes stay 8-bit sRGB as on the canvas.
    this.target.isXRRenderTarget = true;
    this.target.texture.internalFormat = 'RGBA8';
    this.copyMaterial = new ShaderMaterial({
      uniforms: { tColor: { value: this.target.texture } },
      vertexShader: COPY_VERTEX, fragmentShader: COPY_FRAGMENT,
      blending: NoBlending, depthTest: false, depthWrite: false, toneMapped: false,
    });
    this.quad = new Mesh(new PlaneGeometry(2, 2), this.copyMaterial);
    this.quad.frustumCulled = false;
    this.quadCamera = new OrthographicCamera(-1, 1, 1, -1, 0, 1);
    this.bufferSize = new Vector2();
    this.steps = [];
    this.standIn = false;
    this.fence = null;
  }

  /** Whether a frame is being drawn (`standIn`: a moving camera's). */
  get running() { return this.steps.length > 0; }

  /** Whether the GPU has finished what the last step gave it (always, without fences). */
  idle() {
    if (!this.fence) return true;
    const { gl } = this;
    if (gl.getSyncParameter(this.fence, gl.SYNC_STATUS) !== gl.SIGNALED) return false;
    gl.deleteSync(this.fence);
    this.fence = null;
    return true;
  }

  /**
   * Lays out the steps of one frame. `plan`: { frame (the frame record), model (the visible
   * renderables of the model), meshes (those of them drawn in pieces), outside (groups that are
   * not the model), shadows (the shadow map is drawn again), occlusionDepth (null, or
   * `(frame, first)` drawing the occlusion depth of what is shown), finish (`(frame)` running
   * the passes after the main one) }.
   */
  begin(plan) {
    this.drawCalls = 0;
    this.shadowCalls = 0;
    this.size();
    const steps = [];
    if (plan.shadows) {
      const casting = plan.meshes.filter((mesh) => mesh.castShadow);
      // A frame that draws the shadow map counts its draws too: the casters not in pieces, which
      // every piece draws again, and one for each pieced caster.
      this.shadowCalls = casting.length;
      steps.push(this.pieceStep(casting, (piece, first) => this.shadowPiece(plan, piece, first), true));
    }
    steps.push(this.pieceStep(plan.meshes, (piece, first) => this.mainPiece(plan, piece, first)));
    // Then everything but the pieced meshes over them; the frame reports the draw calls one
    // pass would make: those, and one a pieced mesh (one a draw group of a material list).
    steps.push({ run: () => this.only(plan, [], () => { this.drawCalls = this.drawScene(plan, false); }, false) });
    this.meshCalls = plan.meshes.reduce((sum, mesh) => sum + (Array.isArray(mesh.material) ? Math.max(1, mesh.geometry.groups.length) : 1), 0);
    if (plan.occlusionDepth) {
      steps.push(this.pieceStep(plan.meshes, (piece, first) => this.only(plan, piece, () => plan.occlusionDepth(plan.frame, first), false)));
    }
    steps.push({ run: () => this.complete(plan) });
    this.steps = steps;
    this.standIn = false;
  }

  /**
   * A step that draws the next piece of `meshes` each time it runs (the first time even with
   * none, so that it clears) and stays next until all are drawn; `shadows` marks the last one
   * as completing the shadow map.
   */
  pieceStep(meshes, draw, shadows = false) {
    const cursor = new PieceCursor(meshes);
    let first = true;
    const step = {
      run: () => {
        draw(cursor.take(PIECE_TRIANGLES), first);
        first = false;
        step.again = !cursor.done;
        step.shadowsDone = shadows && cursor.done;
      },
    };
    return step;
  }

  /**
   * Lays out the two steps of a moving camera's frame: `plan.draw(target)` draws the stand-in
   * picture into the offscreen target, then the passes after the main one (the frame record's
   * `standIn` set) and the copy onto the canvas once the GPU has drawn it.
   */
  beginStandIn(plan) {
    this.size();
    this.meshCalls = 0;
    this.shadowCalls = 0;
    this.steps = [
      { run: () => { this.drawCalls = plan.draw(this.target); } },
      { run: () => this.complete({ ...plan, standIn: true }) },
    ];
    this.standIn = true;
  }

  /** Forgets the frame being drawn (what the GPU was given still finishes). */
  cancel() {
    this.steps = [];
  }

  /**
   * Runs the next step when the GPU is done with the one before; returns 'waiting', 'drawn'
   * (a step ran), 'shadows' (the step that completed the shadow map ran) or 'complete' (the
   * picture is on the canvas).
   */
  advance() {
    if (!this.running || !this.idle()) return 'waiting';
    const step = this.steps[0];
    step.run();
    if (!step.again) this.steps.shift();
    this.fenceNow();
    if (this.steps.length === 0) return 'complete';
    return step.shadowsDone ? 'shadows' : 'drawn';
  }

  /** Marks the end of what the GPU was given so far; the next step waits for it. */
  fenceNow() {
    const { gl } = this;
    if (typeof gl.fenceSync !== 'function') return;
    if (this.fence) gl.deleteSync(this.fence);
    this.fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.flush();
  }

  /** The offscreen picture follows the drawing buffer's size. */
  size() {
    const { x, y } = this.renderer.getDrawingBufferSize(this.bufferSize);
    if (this.target.width !== x || this.target.height !== y) this.target.setSize(x, y);
  }

  /**
   * Runs `draw` with only `piece` of the pieced meshes shown, each with its range; the model's
   * other renderables hidden too with `hideOthers`, left as they are without.
   */
  only(plan, piece, draw, hideOthers = true) {
    const ranges = new Map(piece.map((entry) => [entry.mesh, entry]));
    const pieced = new Set(plan.meshes);
    const saved = [];
    for (const object of plan.model) {
      const entry = ranges.get(object);
      if (!entry && !hideOthers && !pieced.has(object)) continue;
      const range = object.geometry?.drawRange;
      saved.push([object, object.visible, range?.start, range?.count]);
      object.visible = Boolean(entry);
      if (entry) object.geometry.setDrawRange(entry.start, entry.count);
    }
    try {
      draw();
    } finally {
      for (const [object, visible, start, count] of saved) {
        object.visible = visible;
        if (start !== undefined) object.geometry.setDrawRange(start, count);
      }
    }
  }

  /** Draws one piece of the casting meshes into the shadow map (the first clears it). */
  shadowPiece(plan, piece, first) {
    const { renderer, scene } = this;
    const camera = plan.frame.camera;
    const lights = [];
    scene.traverseVisible((object) => { if (object.isLight && object.castShadow && object.shadow) lights.push(object); });
    const masks = lights.map((light) => [light.layers.mask, light.shadow.camera.layers.mask]);
    const cameraMask = camera.layers.mask;
    for (const light of lights) {
      light.layers.enable(SHADOW_ONLY_LAYER);
      light.shadow.camera.layers.mask = cameraMask | SHADOW_CAMERA_MARK;
    }
    camera.layers.set(SHADOW_ONLY_LAYER);
    const { autoClear, clear } = renderer;
    renderer.autoClear = false;
    // The shadow map clears its target before drawing; later pieces draw over the first ones.
    if (!first) renderer.clear = () => {};
    renderer.shadowMap.needsUpdate = true;
    try {
      this.only(plan, piece, () => {
        renderer.setRenderTarget(this.target);
        renderer.render(scene, camera);
      }, false);
      if (first) this.shadowCalls += renderer.info.render.calls - piece.length;
    } finally {
      renderer.clear = clear;
      renderer.autoClear = autoClear;
      renderer.shadowMap.needsUpdate = false;
      camera.layers.mask = cameraMask;
      lights.forEach((light, i) => {
        [light.layers.mask, light.shadow.camera.layers.mask] = masks[i];
      });
      renderer.setRenderTarget(null);
    }
  }

  /** Draws one piece of the model alone into the picture (the first clears it); returns its draw calls. */
  mainPiece(plan, piece, first) {
    this.withOutsideHidden(plan, () => this.only(plan, piece, () => this.drawScene(plan, first)));
  }

  drawScene(plan, first) {
    const { renderer, scene } = this;
    const { autoClear } = renderer;
    const { background } = scene;
    renderer.autoClear = first;
    if (!first) scene.background = null;
    try {
      renderer.setRenderTarget(this.target);
      renderer.render(scene, plan.frame.camera);
      return renderer.info.render.calls;
    } finally {
      renderer.autoClear = autoClear;
      scene.background = background;
      renderer.setRenderTarget(null);
    }
  }

  withOutsideHidden(plan, draw) {
    const visibility = plan.outside.map((group) => group.visible);
    for (const group of plan.outside) group.visible = false;
    try {
      draw();
    } finally {
      plan.outside.forEach((group, i) => { group.visible = visibility[i]; });
    }
  }

  /** The passes after the main one over the picture, then the picture onto the canvas. */
  complete(plan) {
    const { renderer } = this;
    const { autoClear } = renderer;
    renderer.setRenderTarget(this.target);
    plan.frame.occlusionDepthDrawn = Boolean(plan.occlusionDepth);
    plan.frame.standIn = Boolean(plan.standIn);
    try {
      plan.finish(plan.frame);
    } finally {
      plan.frame.occlusionDepthDrawn = false;
      plan.frame.standIn = false;
      renderer.setRenderTarget(null);
    }
    renderer.autoClear = false;
    renderer.render(this.quad, this.quadCamera);
    renderer.autoClear = autoClear;
    plan.frame.drawCalls = this.drawCalls + this.meshCalls + this.shadowCalls;
  }

  dispose() {
    this.cancel();
    if (this.fence) this.gl.deleteSync(this.fence);
    this.fence = null;
    this.target.dispose();
    this.copyMaterial.dispose();
    this.quad.geometry.dispose();
  }
}
