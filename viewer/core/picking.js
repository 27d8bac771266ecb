// Picking: the first shown surface under a pointer position, cast against the scene hierarchy
// with the section planes in force (a cut-away part is never hit), point clouds and lines
// through the three.js ray caster, and snapping of a hit to a nearby vertex on screen. The
// hierarchy is built on first need and dropped on every invalidation; a large model's is built
// on the worker the application provides, so the first pick does not freeze the window.
import { Matrix3, Raycaster, Vector2, Vector3 } from 'three';
import { TriangleBvh } from '../kernel/triangle-bvh.js';
import { isShown } from './mesh-records.js';
import { gatherSceneTriangles, SceneBvh } from './scene-bvh.js';

export const SNAP_RADIUS_PX = 14;
export const WORKER_BUILD_MIN_TRIANGLES = 250000;
const CUT_AWAY_TOLERANCE = 1e-5;
const DEFAULT_DIAGONAL = 10;

/**
 * @typedef {object} SceneBvhBuilder builds a tree off the interface thread
 * @property {(soup: Float32Array) => Promise<{ nodes: Uint8Array, order: Uint32Array, verts: Float32Array }>} build
 *   the soup may be transferred; resolves with the arrays of TriangleBvh.parts()
 */

export class Picking {
  /**
   * @param {object} context
   * @param {HTMLCanvasElement} context.canvas
   * @param {() => import('three').Camera} context.camera the active camera
   * @param {() => import('three').Object3D | null} context.root the shown model
   * @param {() => import('three').Plane[]} context.clipPlanes the section planes in force
   * @param {() => number | null} context.diagonal the model diagonal from its statistics
   * @param {() => boolean} context.isSplitView side-by-side view: both halves map to one range
   * @param {() => { width: number, height: number }} context.viewportSize CSS pixels
   * @param {SceneBvhBuilder | null} [context.bvhBuilder]
   * @param {number} [context.workerMinTriangles] models from this size are built by bvhBuilder
   * @param {(name: string, payload: unknown) => void} context.emit
   */
  constructor({
    canvas, camera, root, clipPlanes, diagonal, isSplitView, viewportSize, bvhBuilder = null,
    workerMinTriangles = WORKER_BUILD_MIN_TRIANGLES, emit,
  }) {
    Object.assign(this, { canvas, camera, root, clipPlanes, diagonal, isSplitView, viewportSize, bvhBuilder, workerMinTriangles, emit });
    this.sceneBvh = null;
    this.building = null;
    this.generation = 0;
    this.snapEnabled = true;
    this.pointsAndLines = true;
    this.raycaster = new Raycaster();
    this.ndc = new Vector2();
  }

  /**
   * The hierarchy of the shown model, built now when small; null without a model, and while a
   * large model's tree is being built on the worker (`whenSceneBvhReady` waits for it).
   */
  ensureSceneBVH() {
    const root = this.root();
    if (!root) return null;
    if (this.sceneBvh || this.building) return this.sceneBvh;
    const gathered = gatherSceneTriangles(root);
    if (!this.bvhBuilder || gathered.soup.length / 9 < this.workerMinTriangles) {
      this.sceneBvh = new SceneBvh(gathered, new TriangleBvh(gathered.soup));
      return this.sceneBvh;
    }
    const generation = this.generation;
    const current = () => generation === this.generation;
    const soup = gathered.soup;
    gathered.soup = null;
    this.building = this.bvhBuilder.build(soup).then(
      (parts) => {
        if (current()) this.sceneBvh = new SceneBvh(gathered, TriangleBvh.fromParts(parts));
      },
      (error) => {
        // A cancelled build is simply redone by the next pick; any other failure builds here.
        if (current() && error?.message !== 'WORKER_CANCELLED') this.sceneBvh = SceneBvh.build(root);
      },
    ).finally(() => {
      if (!current()) return;
      this.building = null;
      if (this.sceneBvh) this.emit('scene-bvh', this.sceneBvh.triCount);
    });
    return null;
  }

  /** Resolves with the hierarchy once it exists (null without a model or after an invalidation). */
  async whenSceneBvhReady() {
    const ready = this.ensureSceneBVH();
    if (ready || !this.building) return ready;
    const generation = this.generation;
    await this.building;
    return generation === this.generation ? this.sceneBvh : null;
  }

  /** Drops the hierarchy (and forgets a build in flight): geometry, visibility or placement changed. */
  invalidate() {
    this.generation += 1;
    this.building = null;
    this.sceneBvh?.dispose();
    this.sceneBvh = null;
  }

  setVertexSnap(on) {
    this.snapEnabled = Boolean(on);
  }

  /** Point clouds and lines are not picked while a tool needs faces (place on face, angle, thickness). */
  setPointAndLinePicking(on) {
    this.pointsAndLines = Boolean(on);
  }

  /** Sets the ray caster's ray through a client position (split view: each half maps to the full range). */
  setRay(clientX, clientY) {
    const rect = this.canvas.getBoundingClientRect();
    const width = Math.max(rect.width, 1);
    const height = Math.max(rect.height, 1);
    let x = clientX - rect.left;
    const split = this.isSplitView();
    const camera = this.camera();
    if (split) {
      const h = Math.max(width / 2, 1);
      if (x >= h) x -= h;
      this.ndc.set((2 * x) / h - 1, 1 - (2 * (clientY - rect.top)) / height);
      withHalfProjection(camera, width / 2 / height, () => this.raycaster.setFromCamera(this.ndc, camera));
    } else {
      this.ndc.set((2 * x) / width - 1, 1 - (2 * (clientY - rect.top)) / height);
      this.raycaster.setFromCamera(this.ndc, camera);
    }
    return this.raycaster.ray;
  }

  /** RaycastHit under the client position, or null. */
  getRaycastHit(clientX, clientY) {
    const root = this.root();
    if (!root) return null;
    const ray = this.setRay(clientX, clientY);
    const planes = this.clipPlanes();
    let hit = this.meshHit(ray, planes);
    if (this.pointsAndLines) {
      const other = this.pointOrLineHit(root, planes);
      if (other && (!hit || other.distance < hit.distance)) hit = other;
    }
    return hit;
  }

  meshHit(ray, planes) {
    const hit = this.ensureSceneBVH()?.raycastFirst(ray.origin, ray.direction, Infinity, planes.length ? planes : null);
    if (!hit) return null;
    const [a, b, c] = hit.vertexIndices;
    const toLocal = new Matrix3().getNormalMatrix(hit.mesh.matrixWorld).invert();
    return {
      distance: hit.distance,
      point: hit.point,
      object: hit.mesh,
      faceIndex: hit.faceIndex,
      face: { a, b, c, normal: hit.normal.clone().applyMatrix3(toLocal).normalize(), materialIndex: 0 },
    };
  }

  pointOrLineHit(root, planes) {
    const targets = [];
    root.traverse((o) => {
      if ((o.isPoints || o.isLine) && isShown(o)) targets.push(o);
    });
    if (targets.length === 0) return null;
    const threshold = Math.max(0.012 * (this.diagonal() ?? DEFAULT_DIAGONAL), 0.0001);
    this.raycaster.params.Points.threshold = threshold;
    this.raycaster.params.Line.threshold = threshold;
    const hits = this.raycaster.intersectObjects(targets, false);
    return hits.find((h) => !planes.some((p) => p.distanceToPoint(h.point) < -CUT_AWAY_TOLERANCE)) ?? null;
  }

  /** { point, snapped }: the hit point, or the vertex of the hit nearest to it on screen within 14 px. */
  applyVertexSnap(hit) {
    const point = hit.point.clone();
    if (!this.snapEnabled) return { point, snapped: false };
    const object = hit.object;
    const position = object?.geometry?.getAttribute('position');
    if (!position) return { point, snapped: false };
    const world = (i) => new Vector3().fromBufferAttribute(position, i).applyMatrix4(object.matrixWorld);
    if (object.isPoints && Number.isInteger(hit.index) && hit.index >= 0 && hit.index < position.count) {
      return { point: world(hit.index), snapped: true };
    }
    let candidates = [];
    if (object.isMesh && hit.face) candidates = [hit.face.a, hit.face.b, hit.face.c];
    else if (object.isLine && Number.isInteger(hit.index)) {
      const clamp = (i) => Math.min(position.count - 1, Math.max(0, i));
      candidates = [...new Set([clamp(hit.index), clamp(hit.index + 1)])];
    }
    if (candidates.length === 0) return { point, snapped: false };
    const camera = this.camera();
    const { width, height } = this.viewportSize();
    const toScreen = (p) => {
      const v = p.clone().project(camera);
      return [((v.x + 1) / 2) * width, ((1 - v.y) / 2) * height];
    };
    const [hx, hy] = toScreen(point);
    let best = null;
    let bestDistance = Infinity;
    for (const i of candidates) {
      const p = world(i);
      const [sx, sy] = toScreen(p);
      const d = Math.hypot(sx - hx, sy - hy);
      if (d < bestDistance) {
        bestDistance = d;
        best = p;
      }
    }
    return bestDistance < SNAP_RADIUS_PX ? { point: best, snapped: true } : { point, snapped: false };
  }

  dispose() {
    this.invalidate();
  }
}

/** Runs fn with the camera's projection narrowed to one half of the view, then restores it. */
function withHalfProjection(camera, halfAspect, fn) {
  if (camera.isPerspectiveCamera) {
    const aspect = camera.aspect;
    camera.aspect = halfAspect;
    camera.updateProjectionMatrix();
    try {
      fn();
    } finally {
      camera.aspect = aspect;
      camera.updateProjectionMatrix();
    }
    return;
  }
  const { left, right } = camera;
  camera.left = left / 2;
  camera.right = right / 2;
  camera.updateProjectionMatrix();
  try {
    fn();
  } finally {
    camera.left = left;
    camera.right = right;
    camera.updateProjectionMatrix();
  }
}
