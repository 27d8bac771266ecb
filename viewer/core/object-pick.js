// Which shown object of the model lies under a pointer ray: the first mesh, point cloud or
// line hit whose whole chain of parents is visible. The picking companion's scene hierarchy
// answers this once it is part of the Viewer; until then the three.js ray caster does.

const isPickable = (object) => Boolean(object.isMesh || object.isPoints || object.isLine);

function isShown(object) {
  for (let o = object; o; o = o.parent) if (!o.visible) return false;
  return true;
}

/**
 * The nearest hit of a shown geometry object under `root` (a three.js intersection), or null;
 * with `meshesOnly` point clouds and lines are passed over.
 */
export function pickShownObject(raycaster, root, { meshesOnly = false } = {}) {
  if (!root) return null;
  for (const hit of raycaster.intersectObject(root, true)) {
    const { object } = hit;
    if (meshesOnly ? !object.isMesh : !isPickable(object)) continue;
    if (!object.userData?.__viewerHelper && isShown(object)) return hit;
  }
  return null;
}
