// Switching between perspective and orthographic projection without changing the apparent size
// of what sits at the orbit target.
import { Vector3 } from 'three';
import { TAN_HALF_FOV } from './camera-framing.js';

const direction = new Vector3();

/** Orthographic frustum matching the perspective view at the target; s is the scene size. */
export function matchOrthographicToPerspective(persp, ortho, target, aspect, sceneSize) {
  const halfHeight = persp.position.distanceTo(target) * TAN_HALF_FOV;
  const s = Math.max(sceneSize, 0.01);
  ortho.top = halfHeight;
  ortho.bottom = -halfHeight;
  ortho.right = halfHeight * aspect;
  ortho.left = -halfHeight * aspect;
  ortho.zoom = 1;
  ortho.near = -20 * s;
  ortho.far = 40 * s;
  ortho.position.copy(persp.position);
  ortho.quaternion.copy(persp.quaternion);
  ortho.updateProjectionMatrix();
  ortho.updateMatrixWorld();
}

/** Perspective camera at the distance where the orthographic view height is seen at the target. */
export function matchPerspectiveToOrthographic(ortho, persp, target) {
  const distance = (ortho.top - ortho.bottom) / 2 / Math.max(ortho.zoom, 0.001) / TAN_HALF_FOV;
  direction.subVectors(ortho.position, target);
  if (direction.lengthSq() < 1e-24) direction.set(0, 0, 1).applyQuaternion(ortho.quaternion);
  direction.normalize();
  persp.position.copy(target).addScaledVector(direction, distance);
  persp.quaternion.copy(ortho.quaternion);
  persp.updateMatrixWorld();
}

/** The perspective distance an orthographic view corresponds to (drives the grid step). */
export function orthographicViewingDistance(ortho) {
  return (ortho.top - ortho.bottom) / 2 / Math.max(ortho.zoom, 0.0001) / TAN_HALF_FOV;
}
