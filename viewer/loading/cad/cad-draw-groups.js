// Draw groups of a CAD mesh from its B-Rep face ranges: every triangle is covered exactly once,
// gaps and uncoloured faces use slot 0, adjacent ranges of one slot share a group.

/**
 * faces: [{ first, last }] inclusive triangle numbers in any order; slots[i] is the material
 * slot of faces[i]; triangleCount: triangles in the index. Returns { start, count,
 * materialIndex } in index units.
 */
export function cadDrawGroups(faces, slots, triangleCount) {
  const order = [];
  for (let i = 0; i < faces.length; i++) {
    if (Number.isFinite(faces[i]?.first) && Number.isFinite(faces[i]?.last)) order.push(i);
  }
  order.sort((a, b) => faces[a].first - faces[b].first);

  const groups = [];
  const cover = (first, end, materialIndex) => {
    const last = groups[groups.length - 1];
    if (last && last.materialIndex === materialIndex && last.start + last.count === first * 3) {
      last.count += (end - first) * 3;
    } else {
      groups.push({ start: first * 3, count: (end - first) * 3, materialIndex });
    }
  };

  let cursor = 0;
  for (const i of order) {
    // Overlapping ranges only cover what an earlier face left uncovered.
    const first = Math.max(cursor, Math.ceil(faces[i].first));
    const end = Math.min(triangleCount, Math.floor(faces[i].last) + 1);
    if (end <= first) continue;
    if (cursor < first) cover(cursor, first, 0);
    cover(first, end, slots[i]);
    cursor = end;
  }
  if (cursor < triangleCount) cover(cursor, triangleCount, 0);
  return groups;
}
