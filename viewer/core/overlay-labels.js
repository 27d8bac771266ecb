// Places the floating labels of measurements and notes over the viewport each frame: a label
// follows the projection of its 3D anchor, hides behind the camera, and in the side-by-side view
// only the left half (with its own aspect) counts.
import { Vector3 } from 'three';

const scratch = new Vector3();

/**
 * entries: [{ element, point: [x, y, z], lift }] — lift is how many of its own heights the
 * element is raised above the point (0.5 centres it on the point).
 */
export function placeLabels(entries, camera, { width, height }, splitView) {
  if (entries.length === 0) return;
  const viewWidth = splitView ? width / 2 : width;
  const projector = splitView ? halfViewCamera(camera, viewWidth / height) : camera;
  for (const { element, point, lift } of entries) {
    scratch.set(point[0], point[1], point[2]).project(projector);
    const x = ((scratch.x + 1) / 2) * viewWidth;
    const y = ((1 - scratch.y) / 2) * height;
    const hidden = scratch.z > 1 || (splitView && (x < 0 || x > viewWidth));
    element.style.display = hidden ? 'none' : '';
    if (hidden) continue;
    element.style.left = `${x.toFixed(1)}px`;
    element.style.top = `${y.toFixed(1)}px`;
    element.style.transform = `translate(-50%, -${(lift * 100).toFixed(0)}%)`;
  }
}

function halfViewCamera(camera, aspect) {
  const copy = camera.clone();
  if (copy.isPerspectiveCamera) copy.aspect = aspect;
  else {
    copy.left /= 2;
    copy.right /= 2;
  }
  copy.updateProjectionMatrix();
  copy.updateMatrixWorld(true);
  return copy;
}
