// Plain JavaScript version of the stats worker's loop (kernel/src/mesh_stats.cpp,
// accumulateAreaVolume), the baseline the WebAssembly build is measured against.
export function sumAreaVolumeJs(chunks) {
  let area = 0;
  let volume = 0;
  for (const { positions: p, index, matrix: m } of chunks) {
    if (!(p?.length >= 9)) continue;
    const det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
      m[8] * (m[1] * m[6] - m[2] * m[5]);
    const sign = det < 0 ? -1 : 1;
    const vertices = Math.floor(p.length / 3);
    const tris = index ? Math.floor(index.length / 3) : Math.floor(vertices / 3);
    for (let t = 0; t < tris; t += 1) {
      const i0 = index ? index[3 * t] : 3 * t;
      const i1 = index ? index[3 * t + 1] : 3 * t + 1;
      const i2 = index ? index[3 * t + 2] : 3 * t + 2;
      if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
      const x0 = p[3 * i0], y0 = p[3 * i0 + 1], z0 = p[3 * i0 + 2];
      const x1 = p[3 * i1], y1 = p[3 * i1 + 1], z1 = p[3 * i1 + 2];
      const x2 = p[3 * i2], y2 = p[3 * i2 + 1], z2 = p[3 * i2 + 2];
      const ax = m[0] * x0 + m[4] * y0 + m[8] * z0 + m[12], ay = m[1] * x0 + m[5] * y0 + m[9] * z0 + m[13], az = m[2] * x0 + m[6] * y0 + m[10] * z0 + m[14];
      const bx = m[0] * x1 + m[4] * y1 + m[8] * z1 + m[12], by = m[1] * x1 + m[5] * y1 + m[9] * z1 + m[13], bz = m[2] * x1 + m[6] * y1 + m[10] * z1 + m[14];
      const cx = m[0] * x2 + m[4] * y2 + m[8] * z2 + m[12], cy = m[1] * x2 + m[5] * y2 + m[9] * z2 + m[13], cz = m[2] * x2 + m[6] * y2 + m[10] * z2 + m[14];
      const abx = bx - ax, aby = by - ay, abz = bz - az;
      const acx = cx - ax, acy = cy - ay, acz = cz - az;
      const nx = aby * acz - abz * acy, ny = abz * acx - abx * acz, nz = abx * acy - aby * acx;
      area += 0.5 * Math.sqrt(nx * nx + ny * ny + nz * nz);
      volume += sign * (ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx)) / 6;
    }
  }
  return { surfaceArea: area, signedVolume: volume };
}
