// Surface area and signed volume that a reader summed while it parsed, kept for the position
// attribute they were summed over. They stand only while that attribute is unchanged: a copy
// has none, and an edit in place (which raises the attribute's version) drops them.
const sums = new WeakMap();

/** Records { surfaceArea, signedVolume } of the triangles of `position`, in its own coordinates. */
export function rememberAreaVolume(position, { surfaceArea, signedVolume }) {
  sums.set(position, { surfaceArea, signedVolume, version: position.version });
}

/** The recorded sums of `position`, or null when there are none or it changed since. */
export function recalledAreaVolume(position) {
  const known = position ? sums.get(position) : undefined;
  return known && known.version === position.version ? known : null;
}
