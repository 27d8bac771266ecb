// The structure tree of a model: one TreeNode per kept object (groups, meshes, point clouds,
// lines), with names that fall back by kind and triangle counts summed up the tree. A mesh
// counts its own triangles and those of the objects nested under it, since glTF and FBX files
// hang meshes under meshes.

const FALLBACK_NAMES = Object.freeze({ mesh: 'Меш', points: 'Облако точек', line: 'Группа', group: 'Группа' });

/** "mesh", "points", "line" (also line segments and loops) or "group". */
export function objectKind(object) {
  if (object.isMesh) return 'mesh';
  if (object.isPoints) return 'points';
  if (object.isLine) return 'line';
  return 'group';
}

/** Index count / 3, or position count / 3 without an index, rounded down. */
export function meshTriangles(mesh) {
  const geometry = mesh.geometry;
  if (!geometry) return 0;
  const count = geometry.index ? geometry.index.count : geometry.getAttribute?.('position')?.count ?? 0;
  return Math.floor(count / 3);
}

function buildNode(object) {
  if (object.userData?.__viewerHelper) return null;
  const kind = objectKind(object);
  const children = [];
  for (const child of object.children) {
    const node = buildNode(child);
    if (node) children.push(node);
  }
  if (kind === 'group' && children.length === 0) return null;
  const nested = children.reduce((sum, child) => sum + child.triangles, 0);
  const own = kind === 'mesh' ? meshTriangles(object) : 0;
  return {
    uuid: object.uuid,
    name: String(object.name ?? '').trim() || FALLBACK_NAMES[kind],
    kind,
    visible: object.visible !== false,
    triangles: kind === 'mesh' || kind === 'group' ? own + nested : 0,
    children,
  };
}

/**
 * The TreeNode list of a model root: empty when nothing is kept; a root group holding exactly
 * one group is skipped, so that group is the top node.
 */
export function buildModelTree(root) {
  if (!root) return [];
  const node = buildNode(root);
  if (!node) return [];
  if (node.kind === 'group' && node.children.length === 1 && node.children[0].kind === 'group') return [node.children[0]];
  return [node];
}

/** The compact count of a tree row: 1.2M from a million, 3.4k from a thousand, else the number. */
export function compactCount(n) {
  if (n >= 1000000) return `${(n / 1000000).toFixed(1)}M`;
  if (n >= 1000) return `${(n / 1000).toFixed(1)}k`;
  return String(n);
}
