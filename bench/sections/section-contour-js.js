// The section-contour algorithm of the kernel written in plain JavaScript, for the benchmark's
// side-by-side: the same cut, projection, 0.001 mm key grid (Math.round) and chaining order.
export function cutSectionJs(meshes, plane, projection, epsilon) {
  const { x: nx, y: ny, z: nz } = plane.normal;
  const c = plane.constant;
  const { uAxis, uSign, vAxis, vSign, mmPerUnit } = projection;
  const seg = [];
  const w = new Float64Array(9);
  const d = new Float64Array(3);
  for (const { positions: p, indices, matrix: m } of meshes) {
    const vertices = p.length / 3;
    const tris = indices ? Math.floor(indices.length / 3) : Math.floor(p.length / 9);
    for (let t = 0; t < tris; t += 1) {
      const ids = indices ? [indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]] : [3 * t, 3 * t + 1, 3 * t + 2];
      if (ids.some((i) => i >= vertices)) continue;
      const pos = [];
      for (let k = 0; k < 3; k += 1) {
        const x = p[3 * ids[k]], y = p[3 * ids[k] + 1], z = p[3 * ids[k] + 2];
        w[3 * k] = m[0] * x + m[4] * y + m[8] * z + m[12];
        w[3 * k + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        w[3 * k + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        d[k] = nx * w[3 * k] + ny * w[3 * k + 1] + nz * w[3 * k + 2] + c;
        pos.push((d[k] >= 0 ? Math.max(d[k], epsilon) : Math.min(d[k], -epsilon)) > 0);
      }
      if (pos[0] === pos[1] && pos[1] === pos[2]) continue;
      let v = 2, w1 = 0, w2 = 1;
      if (pos[0] !== pos[1] && pos[0] !== pos[2]) { v = 0; w1 = 1; w2 = 2; } else if (pos[1] !== pos[0] && pos[1] !== pos[2]) { v = 1; w1 = 0; w2 = 2; }
      const uv = [];
      for (const q of [w1, w2]) {
        const diff = d[v] - d[q];
        const s = Math.abs(diff) <= 1e-18 ? 0.5 : Math.min(1, Math.max(0, d[v] / diff));
        uv.push(uSign * (w[3 * v + uAxis] + s * (w[3 * q + uAxis] - w[3 * v + uAxis])) * mmPerUnit,
          vSign * (w[3 * v + vAxis] + s * (w[3 * q + vAxis] - w[3 * v + vAxis])) * mmPerUnit);
      }
      if (Math.hypot(uv[2] - uv[0], uv[3] - uv[1]) <= 0.0001) continue;
      seg.push(...uv);
    }
  }
  return chain(seg);
}

function chain(seg) {
  const n = seg.length / 4;
  const key = (e) => `${Math.round(seg[2 * e] * 1000)}_${Math.round(seg[2 * e + 1] * 1000)}`;
  const lists = new Map();
  const endpointKey = new Array(2 * n);
  for (let e = 0; e < 2 * n; e += 1) {
    const k = key(e);
    endpointKey[e] = k;
    if (!lists.has(k)) lists.set(k, { at: 0, segments: [] });
    lists.get(k).segments.push(e >> 1);
  }
  const used = new Uint8Array(n);
  const take = (k) => {
    const list = lists.get(k);
    while (list.at < list.segments.length && used[list.segments[list.at]]) list.at += 1;
    if (list.at === list.segments.length) return -1;
    const s = list.segments[list.at];
    used[s] = 1;
    return s;
  };
  const dist = (a, b) => (seg[2 * a] - seg[2 * b]) ** 2 + (seg[2 * a + 1] - seg[2 * b + 1]) ** 2;
  const extend = (from, run) => {
    for (let step = 0; step < n; step += 1) {
      const s = take(endpointKey[from]);
      if (s < 0) return;
      from = dist(2 * s, from) > dist(2 * s + 1, from) ? 2 * s : 2 * s + 1;
      run.push(from);
    }
  };
  const polylines = [];
  for (let s = 0; s < n; s += 1) {
    if (used[s]) continue;
    used[s] = 1;
    const tail = [2 * s, 2 * s + 1];
    extend(2 * s + 1, tail);
    const head = [];
    extend(2 * s, head);
    const line = [...head.reverse(), ...tail];
    let closed = false;
    if (line.length >= 3 && Math.sqrt(dist(line[0], line.at(-1))) < 0.01) {
      closed = true;
      line.pop();
    }
    polylines.push({ pts: line.map((e) => [seg[2 * e], seg[2 * e + 1]]), closed });
  }
  return { polylines, segmentCount: n };
}
