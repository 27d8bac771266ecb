// Geometry of the orientation cube: its six faces turned by the inverse camera orientation and
// projected onto the 118-pixel cube canvas, ordered back to front, plus the face hit test.
import { Quaternion, Vector3 } from 'three';

export const CUBE_CANVAS_SIZE = 118;
export const CUBE_CENTER = CUBE_CANVAS_SIZE / 2;
const CUBE_HALF_EDGE = 24;
const HIDDEN_FACE_Z = -0.05;

const CUBE_FACES = Object.freeze([
  { view: 'right', label: 'ПРАВО', normal: [1, 0, 0] },
  { view: 'left', label: 'ЛЕВО', normal: [-1, 0, 0] },
  { view: 'top', label: 'ВЕРХ', normal: [0, 1, 0] },
  { view: 'bottom', label: 'НИЗ', normal: [0, -1, 0] },
  { view: 'front', label: 'ПЕРЕД', normal: [0, 0, 1] },
  { view: 'back', label: 'ЗАД', normal: [0, 0, -1] },
]);

const CUBE_AXES = Object.freeze([
  { letter: 'X', color: '#f87171', direction: [1, 0, 0] },
  { letter: 'Y', color: '#4ade80', direction: [0, 1, 0] },
  { letter: 'Z', color: '#60a5fa', direction: [0, 0, 1] },
]);
const AXIS_LENGTH = 2.55 * CUBE_HALF_EDGE;

/** The four corners of a face in cube space, in drawing order. */
function faceCorners(normalArray) {
  const normal = new Vector3(...normalArray);
  let reference = new Vector3(0, 1, 0);
  if (normalArray[1] === 1) reference = new Vector3(0, 0, -1);
  if (normalArray[1] === -1) reference = new Vector3(0, 0, 1);
  const a1 = new Vector3().crossVectors(reference, normal).normalize();
  const a2 = new Vector3().crossVectors(normal, a1).normalize();
  const centre = normal.clone().multiplyScalar(CUBE_HALF_EDGE);
  return [[-1, 1], [1, 1], [1, -1], [-1, -1]].map(([s1, s2]) => centre.clone()
    .addScaledVector(a1, s1 * CUBE_HALF_EDGE).addScaledVector(a2, s2 * CUBE_HALF_EDGE));
}

const inverse = new Quaternion();
const point = new Vector3();

/**
 * Projected cube for one camera orientation. `faces` holds the faces that face the viewer,
 * farthest first; each has `view`, `label`, `z` (depth of its turned normal) and `points`
 * (x0, y0 … x3, y3 in canvas pixels). Axes carry their projected start, end and mean depth.
 */
export class CubeProjection {
  constructor() {
    this.allFaces = CUBE_FACES.map((face) => ({
      view: face.view, label: face.label, normal: new Vector3(...face.normal),
      corners: faceCorners(face.normal), z: 0, points: new Float64Array(8),
    }));
    this.faces = [];
    this.axisStart = new Float64Array(2);
    this.axes = CUBE_AXES.map((axis) => ({ ...axis, end: new Float64Array(2), depth: 0 }));
  }

  update(cameraQuaternion) {
    inverse.copy(cameraQuaternion).invert();
    const faces = this.faces;
    faces.length = 0;
    for (const face of this.allFaces) {
      face.z = point.copy(face.normal).applyQuaternion(inverse).z;
      if (face.z <= HIDDEN_FACE_Z) continue;
      for (let i = 0; i < 4; i++) {
        point.copy(face.corners[i]).applyQuaternion(inverse);
        face.points[2 * i] = CUBE_CENTER + point.x;
        face.points[2 * i + 1] = CUBE_CENTER - point.y;
      }
      let at = faces.length;
      faces.push(face);
      while (at > 0 && faces[at - 1].z > face.z) {
        faces[at] = faces[at - 1];
        at--;
      }
      faces[at] = face;
    }
    point.set(-CUBE_HALF_EDGE, -CUBE_HALF_EDGE, -CUBE_HALF_EDGE).applyQuaternion(inverse);
    const startX = point.x, startY = point.y, startZ = point.z;
    this.axisStart[0] = CUBE_CENTER + startX;
    this.axisStart[1] = CUBE_CENTER - startY;
    for (const axis of this.axes) {
      point.set(-CUBE_HALF_EDGE, -CUBE_HALF_EDGE, -CUBE_HALF_EDGE);
      point.x += axis.direction[0] * AXIS_LENGTH;
      point.y += axis.direction[1] * AXIS_LENGTH;
      point.z += axis.direction[2] * AXIS_LENGTH;
      point.applyQuaternion(inverse);
      axis.end[0] = CUBE_CENTER + point.x;
      axis.end[1] = CUBE_CENTER - point.y;
      axis.depth = (startZ + point.z) / 2;
    }
    return this;
  }

  /** The nearest shown face containing canvas point (x, y), or null. */
  faceAt(x, y) {
    for (let f = this.faces.length - 1; f >= 0; f--) {
      const p = this.faces[f].points;
      let inside = false;
      for (let i = 0, j = 3; i < 4; j = i++) {
        const xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
      }
      if (inside) return this.faces[f];
    }
    return null;
  }
}
