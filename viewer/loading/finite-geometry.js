// Geometry a damaged file leaves with coordinates that are not numbers (a truncated OBJ whose
// faces name vertices that never came, flipped bytes): such triangles, segments and points are
// dropped, so that what remains is shown with real extents; a model left with nothing is no
// model at all.
import { BufferAttribute } from 'three';

export const nonFiniteWarning = (count) =>
  `Пропущено элементов с нечисловыми координатами: ${count} (файл повреждён).`;

const finiteAt = (position, i) => Number.isFinite(position.getX(i)) && Number.isFinite(position.getY(i))
  && Number.isFinite(position.getZ(i));

/** Whether every number of an array is finite: one tight pass, a fraction of the per-corner checks. */
function allFinite(array) {
  for (let i = 0; i < array.length; i++) {
    const v = array[i];
    if (v - v !== 0) return false;
  }
  return true;
}

/** Primitive size of an object: 3 corners for meshes, 2 for segments, 1 for points and strips. */
function cornersOf(object) {
  if (object.isMesh) return 3;
  if (object.isLineSegments) return 2;
  return 1;
}

/** Keeps the primitives of one geometry whose corners are all finite; returns how many went. */
function keepFinite(geometry, corners) {
  const position = geometry.getAttribute('position');
  if (!position || position.isInterleavedBufferAttribute || Object.keys(geometry.morphAttributes).length > 0) return 0;
  const index = geometry.index;
  // Without an index every corner is a vertex of its own: all numbers finite means nothing goes.
  if (!index && allFinite(position.array)) return 0;
  const count = index ? index.count : position.count;
  const primitives = Math.floor(count / corners);
  const keep = [];
  for (let p = 0; p < primitives; p++) {
    let ok = true;
    for (let k = 0; k < corners && ok; k++) ok = finiteAt(position, index ? index.getX(p * corners + k) : p * corners + k);
    if (ok) keep.push(p);
  }
  const dropped = primitives - keep.length;
  if (dropped === 0) return 0;
  if (index) {
    const kept = new (index.array.constructor)(keep.length * corners);
    keep.forEach((p, i) => { for (let k = 0; k < corners; k++) kept[i * corners + k] = index.getX(p * corners + k); });
    geometry.setIndex(new BufferAttribute(kept, 1));
    // Vertices no kept primitive uses would still count in the extents: they take a used one's place.
    if (kept.length > 0) {
      const anchor = kept[0];
      const [x, y, z] = [position.getX(anchor), position.getY(anchor), position.getZ(anchor)];
      for (let i = 0; i < position.count; i++) if (!finiteAt(position, i)) position.setXYZ(i, x, y, z);
      position.needsUpdate = true;
    }
  } else {
    for (const [name, attribute] of Object.entries(geometry.attributes)) {
      if (attribute.isInterleavedBufferAttribute) continue;
      const size = attribute.itemSize;
      const kept = new (attribute.array.constructor)(keep.length * corners * size);
      keep.forEach((p, i) => kept.set(attribute.array.subarray(p * corners * size, (p + 1) * corners * size), i * corners * size));
      geometry.setAttribute(name, new BufferAttribute(kept, size, attribute.normalized));
    }
  }
  geometry.clearGroups();
  geometry.boundingBox = null;
  geometry.boundingSphere = null;
  return dropped;
}

/**
 * Drops the non-finite primitives of every mesh, line and point set under `root` (adding one
 * warning when any went) and tells whether anything drawable is left.
 */
export function keepFiniteGeometry(root, warnings) {
  let dropped = 0;
  let drawable = false;
  root?.traverse?.((object) => {
    if (!(object.isMesh || object.isPoints || object.isLine) || !object.geometry?.getAttribute?.('position')) return;
    dropped += keepFinite(object.geometry, cornersOf(object));
    const geometry = object.geometry;
    const count = geometry.index ? geometry.index.count : geometry.getAttribute('position').count;
    drawable ||= count >= cornersOf(object);
  });
  if (dropped > 0) warnings.push(nonFiniteWarning(dropped));
  return drawable;
}
