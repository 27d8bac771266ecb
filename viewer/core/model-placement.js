// Stands a model root on the floor: Z-up files turned upright, then the user rotation and scale,
// then the world box moved so that it is centred on the origin in X and Z with its bottom at Y = 0.
import { Box3, Quaternion, Vector3 } from 'three';

const X_AXIS = new Vector3(1, 0, 0);
const Z_UP_TURN = new Quaternion().setFromAxisAngle(X_AXIS, -Math.PI / 2);
const shift = new Vector3();

/**
 * Places `root` (whose parent carries no transform) and returns its world box in `outBox`.
 * An empty box leaves the root at the origin.
 */
export function placeOnFloor(root, { upAxis, userRotQuat, userScale }, outBox = new Box3()) {
  root.position.set(0, 0, 0);
  root.quaternion.identity();
  if (upAxis === 'z') root.quaternion.copy(Z_UP_TURN);
  root.quaternion.premultiply(userRotQuat);
  root.scale.setScalar(userScale);
  root.updateMatrixWorld(true);
  outBox.setFromObject(root);
  if (outBox.isEmpty()) return outBox;
  outBox.getCenter(shift);
  shift.set(-shift.x, -outBox.min.y, -shift.z);
  root.position.add(shift);
  root.updateMatrixWorld(true);
  outBox.translate(shift);
  return outBox;
}
