// Flat facet normals where a triangle soup's own are unusable: exporters often write 0 0 0, and
// a zero, non-unit or non-finite normal would draw the facet black.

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
