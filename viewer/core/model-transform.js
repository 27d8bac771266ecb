// The user's transform operations on the shown model: scaling (clamped), turning by 90°,
// mirroring baked into the geometry, laying a picked face on the floor, and the resets. Scale
// and rotation are kept by the model lifecycle; each operation ends with the common
// re-placing step, which gets the map from old to new world positions so that what is pinned
// to the model (notes) can follow it.
import { Matrix4, Quaternion, Vector3 } from 'three';
import { UserFacingError } from '../base/user-facing-error.js';
import { localMirror, mirroredCopy, worldMirror } from './mirror-geometry.js';

export const MIN_USER_SCALE = 0.0001;
export const MAX_USER_SCALE = 100000;
const AXIS_VECTORS = Object.freeze({ x: new Vector3(1, 0, 0), y: new Vector3(0, 1, 0), z: new Vector3(0, 0, 1) });
const DOWN = new Vector3(0, -1, 0);
const SKINNED_REFUSAL = 'Зеркалирование моделей со скелетной анимацией не поддерживается: их геометрию двигают кости. Модель не изменена.';

const axisVector = (axis) => {
  const v = AXIS_VECTORS[axis];
  if (!v) throw new TypeError(`Unknown axis: ${axis}`);
  return v;
};

/** The rotation that lays a face with world normal `n` on the floor (facing straight down). */
export function faceToFloorRotation(n) {
  const t = new Vector3().copy(n).normalize();
  if (t.dot(DOWN) < -0.9999) return new Quaternion().setFromAxisAngle(AXIS_VECTORS.x, Math.PI);
  return new Quaternion().setFromUnitVectors(t, DOWN);
}

export class ModelTransform {
  /**
   * @param {object} context
   * @param {() => import('three').Object3D | null} context.root the shown model
   * @param {() => { userScale: number, userRotQuat: number[] }} context.transform
   * @param {(patch: { userScale?: number, userRotQuat?: number[] }) => void} context.setTransform stores it
   * @param {(object: import('three').Object3D, geometry: import('three').BufferGeometry) => void} context.replaceGeometry
   * @param {() => void} context.restoreLoadedGeometries
   * @param {(change: { before: Matrix4, preMap: Matrix4 } | null) => void} context.replace the
   *   common re-placing step: `before` is the root's world matrix before the change and `preMap`
   *   what the change did to world points before the new placement (a mirror); null for a
   *   reset, after which old world points have no place on the model
   * @param {(name: string, payload: unknown) => void} context.emit
   */
  constructor(context) {
    Object.assign(this, context);
    this.placeOnFaceActive = false;
  }

  /**
   * Multiplies the user scale, clamped to 0.0001…100000. Returns the factor actually applied
   * (1 when the limit was already reached), or null when ignored (no model, not a positive number).
   */
  scale(factor) {
    if (!this.root() || !Number.isFinite(factor) || factor <= 0) return null;
    const before = this.transform().userScale;
    const userScale = Math.min(MAX_USER_SCALE, Math.max(MIN_USER_SCALE, before * factor));
    const applied = userScale / before;
    if (userScale === before) return 1;
    this.transformed(() => this.setTransform({ userScale }));
    return applied;
  }

  /**
   * Scales so that the largest size is `target` millimetres; `sizeMm` is the current largest
   * size in millimetres. Returns the factor applied, or null when nothing could be done.
   */
  scaleToMaxMm(target, sizeMm) {
    if (!Number.isFinite(target) || target <= 0 || !(sizeMm > 0.000001)) return null;
    return this.scale(target / sizeMm);
  }

  rotate90(axis) {
    if (!this.root()) return;
    const q = new Quaternion().setFromAxisAngle(axisVector(axis), Math.PI / 2);
    this.turn(q);
  }

  /** Lays the face with world normal `n` on the floor and leaves place-on-face mode. */
  alignFaceToFloor(n) {
    if (!this.root()) return;
    this.setPlaceOnFaceMode(false);
    this.turn(faceToFloorRotation(n));
  }

  turn(q) {
    const userRotQuat = q.multiply(new Quaternion().fromArray(this.transform().userRotQuat)).normalize().toArray();
    this.transformed(() => this.setTransform({ userRotQuat }));
  }

  /** Runs `change` and re-places the model, telling how its world points moved. */
  transformed(change, preMap = new Matrix4()) {
    const root = this.root();
    root.updateMatrixWorld(true);
    const before = root.matrixWorld.clone();
    change();
    this.replace({ before, preMap });
  }

  /**
   * Mirrors every mesh, point cloud and line of the model across the world plane normal to
   * `axis`, baked into copies of their geometries. A model with skinned meshes is refused
   * before anything changes. Returns true when mirrored.
   */
  mirror(axis) {
    const root = this.root();
    if (!root) return false;
    const S = worldMirror(axis);
    const targets = [];
    let skinned = false;
    root.updateMatrixWorld(true);
    root.traverse((o) => {
      if (o.isSkinnedMesh) skinned = true;
      else if ((o.isMesh || o.isPoints || o.isLine) && o.geometry?.getAttribute?.('position')) targets.push(o);
    });
    if (skinned) throw new UserFacingError(SKINNED_REFUSAL);
    this.transformed(() => {
      for (const object of targets) {
        const R = localMirror(object.matrixWorld, S);
        this.replaceGeometry(object, mirroredCopy(object.geometry, R, Boolean(object.isMesh)));
      }
    }, S);
    return true;
  }

  resetOrientation() {
    if (!this.root()) return;
    this.transformed(() => this.setTransform({ userRotQuat: [0, 0, 0, 1] }));
  }

  /** Scale, rotation and every baked geometry edit back to the loaded model. */
  resetTransform() {
    if (!this.root()) return;
    this.setTransform({ userScale: 1, userRotQuat: [0, 0, 0, 1] });
    this.restoreLoadedGeometries();
    this.replace(null);
  }

  setPlaceOnFaceMode(on) {
    const active = Boolean(on) && Boolean(this.root());
    if (active === this.placeOnFaceActive) return false;
    this.placeOnFaceActive = active;
    this.emit('place-on-face-mode', active);
    return true;
  }
}
