// The flat contour of the model where one section plane cuts it, in millimetres, seen looking
// at the cut face of the part that stays: from the positive side of the axis when the plane
// keeps what lies below it, from the negative side when it is flipped. The screen, the DXF
// and the SVG all use this one view, so no axis comes out mirrored against the others.
import { Box3 } from 'three';
import { unitFactor } from '../base/units.js';
import { UserFacingError } from '../base/user-facing-error.js';
import { cutSection } from '../kernel/section-contour.js';
import { shownMeshRecords } from './mesh-records.js';

export const SECTION_MISSES_TEXT = 'Активная плоскость разреза не пересекает геометрию модели.';

const AXIS_INDEX = { x: 0, y: 1, z: 2 };

// Drawing axes seen from +axis: X → (−z, y), Y → (x, −z), Z → (x, y); from −axis u is mirrored.
const FROM_POSITIVE = {
  x: { uAxis: 2, uSign: -1, vAxis: 1, vSign: 1 },
  y: { uAxis: 0, uSign: 1, vAxis: 2, vSign: -1 },
  z: { uAxis: 0, uSign: 1, vAxis: 1, vSign: 1 },
};

/** Drawing axes for a plane of `axis` whose kept side is below it (flip false) or above it. */
export function sectionProjection(axis, flipped, mmPerUnit) {
  const base = FROM_POSITIVE[axis];
  if (!base) throw new TypeError(`Unknown section axis: ${axis}`);
  return { ...base, uSign: flipped ? -base.uSign : base.uSign, mmPerUnit };
}

function sideEpsilon(root) {
  const box = new Box3().setFromObject(root);
  if (box.isEmpty()) return 1e-7 * 10;
  return 1e-7 * Math.max(box.min.distanceTo(box.max), 0.0001);
}

/**
 * SectionContour { polylines: [{ pts: [[u, v], …], closed }], minU, minV, maxU, maxV,
 * segmentCount } of the shown meshes under root cut by `plane` (a three.js Plane along `axis`),
 * in millimetres whatever the display unit. Throws the Russian miss text without segments.
 */
export function computeSectionContour(root, plane, axis, sourceUnit) {
  const flipped = plane.normal.getComponent(AXIS_INDEX[axis]) > 0;
  const projection = sectionProjection(axis, flipped, unitFactor(sourceUnit) ?? 1);
  const contour = cutSection(shownMeshRecords(root), plane, projection, sideEpsilon(root));
  if (contour.segmentCount === 0) throw new UserFacingError(SECTION_MISSES_TEXT);
  return contour;
}
