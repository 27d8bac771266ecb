// The 3D marks of measurements and notes: pins, straight lines and rings drawn over the model
// (no depth test), tagged in their user data with the record they belong to, and removed with
// their geometry and material.
import { BufferGeometry, Float32BufferAttribute, Line, LineBasicMaterial, LineLoop, Mesh, MeshBasicMaterial, SphereGeometry } from 'three';

const PIN_SEGMENTS = 14;
export const PIN_ORDER = 999;
export const LINE_ORDER = 998;

/** A sphere pin of `radius` at [x, y, z] with the given user-data tags. */
export function makePin(point, radius, color, tags) {
  const pin = new Mesh(new SphereGeometry(radius, PIN_SEGMENTS, PIN_SEGMENTS), new MeshBasicMaterial({ color, depthTest: false }));
  pin.position.set(point[0], point[1], point[2]);
  pin.renderOrder = PIN_ORDER;
  Object.assign(pin.userData, tags);
  return pin;
}

function polyline(points, color, tags, closed) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(points.flat(), 3));
  const material = new LineBasicMaterial({ color, depthTest: false, transparent: true });
  const line = closed ? new LineLoop(geometry, material) : new Line(geometry, material);
  line.renderOrder = LINE_ORDER;
  line.frustumCulled = false;
  Object.assign(line.userData, tags);
  return line;
}

/** A straight line from a to b ([x, y, z] each). */
export const makeLine = (a, b, color, tags) => polyline([a, b], color, tags, false);

/** A closed loop through the points. */
export const makeLoop = (points, color, tags) => polyline(points, color, tags, true);

/** Removes from `group` every child whose user data passes `test`, freeing its geometry and material. */
export function removeTagged(group, test) {
  for (const child of [...group.children]) {
    if (!test(child.userData)) continue;
    group.remove(child);
    child.geometry?.dispose();
    child.material?.dispose();
  }
}
