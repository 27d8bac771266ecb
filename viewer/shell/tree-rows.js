// The rows the model tree panel shows, as one flat list: depth-first, children after their row
// unless collapsed. With a filter a node is shown when its name contains it or a descendant's
// does, and every branch is open; the collapsed set itself is left alone, so clearing the
// filter brings it back. Lower-case names are prepared once per tree, so filtering a large tree
// is a single pass over plain strings.

/** Prepares a TreeNode list for repeated row listing. */
export function indexTree(nodes) {
  const lowerNames = new Map();
  const visit = (node) => {
    lowerNames.set(node, node.name.toLowerCase());
    node.children.forEach(visit);
  };
  nodes.forEach(visit);
  return { nodes, lowerNames };
}

/** The filter as the panel keeps it: trimmed, lower case. */
export const normalizeFilter = (text) => String(text ?? '').trim().toLowerCase();

/**
 * Rows { node, depth, hasChildren, collapsed } of an indexed tree. `collapsed` is a set of
 * uuids; `filter` is already normalized ('' for none).
 */
export function listTreeRows(index, collapsed, filter) {
  const rows = [];
  if (!filter) {
    const walk = (node, depth) => {
      const isCollapsed = collapsed.has(node.uuid);
      rows.push({ node, depth, hasChildren: node.children.length > 0, collapsed: isCollapsed });
      if (!isCollapsed) for (const child of node.children) walk(child, depth + 1);
    };
    for (const node of index.nodes) walk(node, 0);
    return rows;
  }
  // Returns whether the subtree holds a match; a node's row is placed before its children's.
  const walk = (node, depth) => {
    const at = rows.length;
    rows.push(null);
    let matched = index.lowerNames.get(node).includes(filter);
    for (const child of node.children) if (walk(child, depth + 1)) matched = true;
    if (matched) rows[at] = { node, depth, hasChildren: node.children.length > 0, collapsed: false };
    return matched;
  };
  for (const node of index.nodes) walk(node, 0);
  return rows.filter(Boolean);
}
