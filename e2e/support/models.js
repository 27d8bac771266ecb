// Small model files generated for tests.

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
