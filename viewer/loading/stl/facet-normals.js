// Flat facet normals of triangle soups: made where a soup's own are unusable (exporters often
// write 0 0 0, and a zero, non-unit or non-finite normal would draw the facet black), taken
// from a big soup whose normals say what its winding says, made on demand for a soup without
// any, and flat drawing for a soup while it has none.
import { BufferAttribute } from 'three';

/** Replaces, facet by facet, normals whose first corner is not about unit length. Returns the count replaced. */
export function repairFacetNormals(geometry) {
  const position = geometry.getAttribute('position');
  const normal = geometry.getAttribute('normal');
  if (!position || !normal || geometry.index) return 0;
  let repaired = 0;
  for (let v = 0; v + 2 < position.count; v += 3) {
    const length = Math.hypot(normal.getX(v), normal.getY(v), normal.getZ(v));
    if (length > 0.5 && length < 1.5) continue;
    const ax = position.getX(v), ay = position.getY(v), az = position.getZ(v);
    const ux = position.getX(v + 1) - ax, uy = position.getY(v + 1) - ay, uz = position.getZ(v + 1) - az;
    const wx = position.getX(v + 2) - ax, wy = position.getY(v + 2) - ay, wz = position.getZ(v + 2) - az;
    const nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const g = Math.hypot(nx, ny, nz) || 1;
    for (let k = v; k < v + 3; k += 1) normal.setXYZ(k, nx / g, ny / g, nz / g);
    repaired += 1;
  }
  if (repaired > 0) normal.needsUpdate = true;
  return repaired;
}

/**
 * Takes the normals away from a soup of at least `minFacets` facets whose every facet normal
 * agrees with its winding: drawn flat from its corners it looks the same, without their memory.
 * True when taken.
 */
export function dropAgreeingNormals(geometry, minFacets) {
  const position = geometry.getAttribute('position');
  const normal = geometry.getAttribute('normal');
  if (!position || !normal || geometry.index || Math.floor(position.count / 3) < minFacets) return false;
  for (let v = 0; v + 2 < position.count; v += 3) {
    const ax = position.getX(v), ay = position.getY(v), az = position.getZ(v);
    const ux = position.getX(v + 1) - ax, uy = position.getY(v + 1) - ay, uz = position.getZ(v + 1) - az;
    const wx = position.getX(v + 2) - ax, wy = position.getY(v + 2) - ay, wz = position.getZ(v + 2) - az;
    const nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    if (normal.getX(v) * nx + normal.getY(v) * ny + normal.getZ(v) * nz < 0) return false;
  }
  geometry.deleteAttribute('normal');
  return true;
}

/**
 * The geometry's normal attribute, made first when it has none and kept on it: for a soup the
 * flat normal of each facet from its corners' winding, as normalised int8 (what a binary STL's
 * parse gives), for an indexed mesh the plain vertex normals.
 */
export function ensureNormals(geometry) {
  const existing = geometry.getAttribute('normal');
  if (existing) return existing;
  const position = geometry.getAttribute('position');
  if (geometry.index || !position) {
    geometry.computeVertexNormals();
    return geometry.getAttribute('normal');
  }
  const normals = new Int8Array(position.count * 3);
  for (let v = 0; v + 2 < position.count; v += 3) {
    const ax = position.getX(v), ay = position.getY(v), az = position.getZ(v);
    const ux = position.getX(v + 1) - ax, uy = position.getY(v + 1) - ay, uz = position.getZ(v + 1) - az;
    const wx = position.getX(v + 2) - ax, wy = position.getY(v + 2) - ay, wz = position.getZ(v + 2) - az;
    const nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const g = Math.hypot(nx, ny, nz);
    if (!(g > 0 && Number.isFinite(g))) continue;
    const ix = Math.round((nx / g) * 127), iy = Math.round((ny / g) * 127), iz = Math.round((nz / g) * 127);
    for (let k = 3 * v; k < 3 * v + 9; k += 3) {
      normals[k] = ix;
      normals[k + 1] = iy;
      normals[k + 2] = iz;
    }
  }
  const attribute = new BufferAttribute(normals, 3, true);
  geometry.setAttribute('normal', attribute);
  return attribute;
}

// Materials made flat for the draw under way, given back their own setting after it.
const madeFlat = new WeakSet();

function flatWhileNoNormals(renderer, scene, camera, geometry, material) {
  if (geometry.attributes.normal || material.flatShading) return;
  material.flatShading = true;
  material.needsUpdate = true;
  madeFlat.add(material);
}

function ownShadingBack(renderer, scene, camera, geometry, material) {
  if (!madeFlat.has(material)) return;
  madeFlat.delete(material);
  material.flatShading = false;
  material.needsUpdate = true;
}

/**
 * Draws `mesh` flat, whatever material it is shown with, while its geometry has no normals:
 * each facet's normal then comes from its corners in the fragment shader. A shared material
 * keeps its own shading for the other meshes it is drawn on, and a geometry given normals later
 * (a repair, a heatmap) is drawn with them.
 */
export function drawFlatWithoutNormals(mesh) {
  mesh.onBeforeRender = flatWhileNoNormals;
  mesh.onAfterRender = ownShadingBack;
}
