// Previous and next model among the models beside the open one (its folder, or the archive
// it came from): the target of a step, wrapping at both ends.

/** The path delta (−1 or +1) steps away from currentPath, or null without two siblings. */
export function stepTarget(siblings, currentPath, delta) {
  if (!Array.isArray(siblings) || siblings.length < 2 || !currentPath) return null;
  const index = siblings.indexOf(currentPath);
  if (index < 0) return null;
  const count = siblings.length;
  return siblings[(((index + delta) % count) + count) % count];
}
