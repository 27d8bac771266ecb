// The exploded view of an assembly: each part moves away from the model centre along the line
// from the centre to its own box centre, by up to 0.45 model diagonals in world space. The
// offset is turned into the part parent's frame with the inverse of the parent's whole world
// matrix, so a scaled root or a file in centimetres moves its parts the same world distance.
import { Box3, Matrix3, Matrix4, Vector3 } from 'three';

const OFFSET_DIAGONALS = 0.45;
const FLAT_FACTOR = 0.00001;

/** The parts of an assembly: below the chain of single non-mesh children, else every mesh. */
export function explodeParts(root) {
  let node = root;
  while (node.children.length === 1 && !node.children[0].isMesh) node = node.children[0];
  if (node.children.length > 1) return [...node.children];
  const meshes = [];
  root.traverse((o) => { if (o.isMesh) meshes.push(o); });
  return meshes;
}

/**
 * Explode entries { object, base, offset } of a placed model: `offset` is in the parent's
 * frame. `center` is the model box centre and `diagonal` its diagonal (world units).
 */
export function captureExplodeEntries(root, center, diagonal) {
  const parts = explodeParts(root);
  if (parts.length < 2) return [];
  root.updateMatrixWorld(true);
  const d = Math.max(diagonal, 0.0001);
  const entries = [];
  const box = new Box3();
  const toParent = new Matrix3();
  for (const object of parts) {
    box.setFromObject(object);
    if (box.isEmpty()) continue;
    const direction = box.getCenter(new Vector3()).sub(center);
    if (direction.lengthSq() < 1e-8) direction.set(0, 1, 0);
    else direction.normalize();
    const worldOffset = direction.multiplyScalar(OFFSET_DIAGONALS * d);
    const parentWorld = object.parent ? object.parent.matrixWorld : new Matrix4();
    const offset = worldOffset.applyMatrix3(toParent.setFromMatrix4(parentWorld).invert());
    entries.push({ object, base: object.position.clone(), offset });
  }
  return entries;
}

export class Explode {
  /**
   * @param {object} context
   * @param {() => import('three').Object3D | null} context.root the shown model
   * @param {() => import('three').Box3 | null} context.baseBox the model box with explode at 0
   * @param {() => number} context.diagonal the model diagonal (1 without statistics)
   * @param {(box: import('three').Box3 | null) => void} context.moved parts moved: the model box
   *   to use from now on (null: the unexploded one)
   */
  constructor({ root, baseBox, diagonal, moved }) {
    Object.assign(this, { root, baseBox, diagonal, moved });
    this.entries = [];
    this.factor = 0;
  }

  /** After every placement: the factor back to 0, the parts and their offsets taken again. */
  capture() {
    this.entries = [];
    this.factor = 0;
    const root = this.root();
    const box = this.baseBox();
    if (!root || !box || box.isEmpty()) return;
    this.entries = captureExplodeEntries(root, box.getCenter(new Vector3()), this.diagonal());
  }

  canExplode() {
    return this.entries.length > 1;
  }

  setFactor(f) {
    const factor = Math.min(1, Math.max(0, Number(f) || 0));
    this.factor = factor;
    for (const { object, base, offset } of this.entries) object.position.copy(base).addScaledVector(offset, factor);
    const root = this.root();
    if (!root || this.entries.length === 0) return;
    root.updateMatrixWorld(true);
    this.moved(factor <= FLAT_FACTOR ? null : new Box3().setFromObject(root));
  }

  /** Parts back where they were (the model is taken away or placed again). */
  collapse() {
    for (const { object, base } of this.entries) object.position.copy(base);
    this.entries = [];
    this.factor = 0;
  }
}
