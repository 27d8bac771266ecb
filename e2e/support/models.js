// Small model files generated for tests: a tetrahedron STL, a box STL and a cube OBJ.

/** ASCII STL of a tetrahedron scaled by `size` (millimetres). */
export function tetrahedronStl(name = 'part', size = 10) {
  const v = [[0, 0, 0], [size, 0, 0], [0, size, 0], [0, 0, size]];
  const faces = [[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]];
  const lines = [`solid ${name}`];
  for (const f of faces) {
    lines.push('  facet normal 0 0 0', '    outer loop');
    for (const i of f) lines.push(`      vertex ${v[i].join(' ')}`);
    lines.push('    endloop', '  endfacet');
  }
  lines.push(`endsolid ${name}`, '');
  return lines.join('\n');
}

/** Binary STL of a closed box [0, w] × [0, h] × [0, d]. */
export function boxStl(w, h, d) {
  const v = [[0, 0, 0], [w, 0, 0], [w, h, 0], [0, h, 0], [0, 0, d], [w, 0, d], [w, h, d], [0, h, d]];
  const faces = [0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5];
  const bytes = Buffer.alloc(84 + 50 * 12);
  bytes.writeUInt32LE(12, 80);
  faces.forEach((vi, k) => {
    const t = Math.floor(k / 3);
    v[vi].forEach((c, a) => bytes.writeFloatLE(c, 84 + 50 * t + 12 + 12 * (k % 3) + 4 * a));
  });
  return bytes;
}

/** The twelve outward-wound faces of the cube of cubeObj, as OBJ face lines. */
export const CUBE_OBJ_FACES = Object.freeze(['f 1 4 3', 'f 1 3 2', 'f 5 6 7', 'f 5 7 8', 'f 1 2 6', 'f 1 6 5', 'f 4 8 7', 'f 4 7 3', 'f 1 5 8', 'f 1 8 4', 'f 2 3 7', 'f 2 7 6']);

/** OBJ text of the cube [0, s]³ with the given face lines (all twelve by default). */
export const cubeObj = (s, faces = CUBE_OBJ_FACES) =>
  `v 0 0 0\nv ${s} 0 0\nv ${s} ${s} 0\nv 0 ${s} 0\nv 0 0 ${s}\nv ${s} 0 ${s}\nv ${s} ${s} ${s}\nv 0 ${s} ${s}\n${faces.join('\n')}\n`;
