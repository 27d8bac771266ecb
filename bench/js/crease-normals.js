// Plain JavaScript port of the kernel's rebuildCreaseNormals (kernel/src/crease_normals.cpp
// and position_weld.cpp), the baseline the WebAssembly build is measured against.
const EMPTY = 0xffffffff;
const bits = new Float64Array(1);
const words = new Uint32Array(bits.buffer);

function roundHalfUp(x) {
  const down = Math.floor(x);
  return x - down >= 0.5 ? down + 1 : down;
}

function mixIn(h, v) {
  bits[0] = v;
  h = Math.imul(h ^ words[0], 0x01000193);
  return Math.imul(h ^ words[1], 0x01000193);
}

function hashKey(x, y, z) {
  let h = mixIn(mixIn(mixIn(0x811c9dc5, x), y), z);
  h ^= h >>> 15;
  h = Math.imul(h, 0x2c1b3c6d);
  return (h ^ (h >>> 12)) >>> 0;
}

function finite(p, o) {
  return Number.isFinite(p[o]) && Number.isFinite(p[o + 1]) && Number.isFinite(p[o + 2]);
}

function weldPositions(p, vertexCount) {
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  let any = false;
  for (let v = 0; v < vertexCount; v += 1) {
    if (!finite(p, 3 * v)) continue;
    any = true;
    for (let a = 0; a < 3; a += 1) {
      const c = p[3 * v + a];
      if (c < lo[a]) lo[a] = c;
      if (c > hi[a]) hi[a] = c;
    }
  }
  const dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  const diagonal = any ? Math.sqrt(dx * dx + dy * dy + dz * dz) : 0;
  const k = 1 / Math.max(diagonal * 1e-6, 1e-9);
  let slots = 16;
  while (slots < vertexCount * 2) slots *= 2;
  const mask = slots - 1;
  const table = new Uint32Array(slots).fill(EMPTY);
  const keys = new Float64Array(vertexCount * 3);
  const ids = new Uint32Array(vertexCount);
  let next = 0;
  for (let v = 0; v < vertexCount; v += 1) {
    if (!finite(p, 3 * v)) {
      keys[3 * next] = NaN;
      ids[v] = next++;
      continue;
    }
    const x = roundHalfUp(p[3 * v] * k) + 0, y = roundHalfUp(p[3 * v + 1] * k) + 0, z = roundHalfUp(p[3 * v + 2] * k) + 0;
    let slot = hashKey(x, y, z) & mask;
    for (;;) {
      const id = table[slot];
      if (id === EMPTY) {
        table[slot] = next;
        keys[3 * next] = x; keys[3 * next + 1] = y; keys[3 * next + 2] = z;
        ids[v] = next++;
        break;
      }
      if (keys[3 * id] === x && keys[3 * id + 1] === y && keys[3 * id + 2] === z) {
        ids[v] = id;
        break;
      }
      slot = (slot + 1) & mask;
    }
  }
  return { ids, count: next };
}

function cornerAngle(ux, uy, uz, vx, vy, vz) {
  const lu = Math.sqrt(ux * ux + uy * uy + uz * uz), lv = Math.sqrt(vx * vx + vy * vy + vz * vz);
  const c = (ux * vx + uy * vy + uz * vz) / (lu * lv + 1e-20);
  return Math.acos(c < -1 ? -1 : c > 1 ? 1 : c);
}

export function jsRebuildCreaseNormals({ positions: pos, indices: idx, uvs = null, colors = null,
  creaseAngleDeg = 42, positionsAlreadyWelded = false }) {
  const cosLimit = Math.cos(creaseAngleDeg * Math.PI / 180);
  const V = Math.floor(pos.length / 3), T = Math.floor(idx.length / 3);
  const useUvs = uvs !== null && uvs.length >= 2 * V, useColors = colors !== null && colors.length >= 3 * V;
  if (V === 0 || T === 0) {
    return { positions: new Float32Array(0), normals: new Float32Array(0), indices: new Uint32Array(0),
      uvs: useUvs ? new Float32Array(0) : null, colors: useColors ? new Float32Array(0) : null };
  }
  let weld, weldCount;
  if (positionsAlreadyWelded) {
    weld = new Uint32Array(V);
    for (let v = 0; v < V; v += 1) weld[v] = v;
    weldCount = V;
  } else {
    ({ ids: weld, count: weldCount } = weldPositions(pos, V));
  }

  const fn = new Float64Array(T * 3), angles = new Float64Array(T * 3), valid = new Uint8Array(T);
  for (let t = 0; t < T; t += 1) {
    fn[3 * t + 1] = 1;
    const ia = idx[3 * t], ib = idx[3 * t + 1], ic = idx[3 * t + 2];
    if (ia >= V || ib >= V || ic >= V) continue;
    const a = 3 * ia, b = 3 * ib, c = 3 * ic;
    const abx = pos[b] - pos[a], aby = pos[b + 1] - pos[a + 1], abz = pos[b + 2] - pos[a + 2];
    const acx = pos[c] - pos[a], acy = pos[c + 1] - pos[a + 1], acz = pos[c + 2] - pos[a + 2];
    const nx = aby * acz - abz * acy, ny = abz * acx - abx * acz, nz = abx * acy - aby * acx;
    const len = Math.sqrt(nx * nx + ny * ny + nz * nz);
    if (!(len > 1e-20) || !Number.isFinite(len)) continue;
    fn[3 * t] = nx / len; fn[3 * t + 1] = ny / len; fn[3 * t + 2] = nz / len;
    valid[t] = 1;
    const bcx = pos[c] - pos[b], bcy = pos[c + 1] - pos[b + 1], bcz = pos[c + 2] - pos[b + 2];
    angles[3 * t] = cornerAngle(abx, aby, abz, acx, acy, acz);
    angles[3 * t + 1] = cornerAngle(-abx, -aby, -abz, bcx, bcy, bcz);
    angles[3 * t + 2] = cornerAngle(-acx, -acy, -acz, -bcx, -bcy, -bcz);
  }

  const corners = T * 3;
  const start = new Uint32Array(weldCount + 1);
  for (let i = 0; i < corners; i += 1) if (idx[i] < V) start[weld[idx[i]] + 1] += 1;
  for (let w = 0; w < weldCount; w += 1) start[w + 1] += start[w];
  const list = new Uint32Array(start[weldCount]);
  const fill = start.slice(0, weldCount);
  for (let i = 0; i < corners; i += 1) if (idx[i] < V) list[fill[weld[idx[i]]]++] = i;

  let room = Math.max(2 * V, 64);
  let outPos = new Float32Array(room * 3), outNormal = new Float32Array(room * 3);
  let outUv = useUvs ? new Float32Array(room * 2) : null, outColor = useColors ? new Float32Array(room * 3) : null;
  let chainNext = new Int32Array(room);
  const chainHead = new Int32Array(V).fill(-1);
  const outIndex = new Uint32Array(corners);
  let made = 0;
  for (let i = 0; i < corners; i += 1) {
    const tri = (i / 3) | 0;
    const v = idx[i] < V ? idx[i] : 0;
    const f0 = fn[3 * tri], f1 = fn[3 * tri + 1], f2 = fn[3 * tri + 2];
    let nx = f0, ny = f1, nz = f2;
    if (valid[tri]) {
      let sx = 0, sy = 0, sz = 0;
      const w = weld[v];
      for (let e = start[w]; e < start[w + 1]; e += 1) {
        const j = list[e];
        const other = (j / 3) | 0;
        if (!valid[other]) continue;
        const n0 = fn[3 * other], n1 = fn[3 * other + 1], n2 = fn[3 * other + 2];
        if (f0 * n0 + f1 * n1 + f2 * n2 < cosLimit) continue;
        let weight = angles[j];
        if (weight === 0) weight = 1e-4;
        sx += n0 * weight; sy += n1 * weight; sz += n2 * weight;
      }
      const len = Math.sqrt(sx * sx + sy * sy + sz * sz);
      if (len > 1e-12) { nx = sx / len; ny = sy / len; nz = sz / len; }
    }
    let found = -1;
    for (let o = chainHead[v]; o >= 0; o = chainNext[o]) {
      if (outNormal[3 * o] * nx + outNormal[3 * o + 1] * ny + outNormal[3 * o + 2] * nz >= 0.9998) {
        found = o;
        break;
      }
    }
    if (found < 0) {
      if (made === room) {
        room = Math.max(2 * room, made + 1024);
        const grow = (a, size) => { const b = new a.constructor(room * size); b.set(a); return b; };
        outPos = grow(outPos, 3); outNormal = grow(outNormal, 3); chainNext = grow(chainNext, 1);
        if (outUv) outUv = grow(outUv, 2);
        if (outColor) outColor = grow(outColor, 3);
      }
      found = made++;
      outPos[3 * found] = pos[3 * v]; outPos[3 * found + 1] = pos[3 * v + 1]; outPos[3 * found + 2] = pos[3 * v + 2];
      outNormal[3 * found] = nx; outNormal[3 * found + 1] = ny; outNormal[3 * found + 2] = nz;
      if (outUv) { outUv[2 * found] = uvs[2 * v]; outUv[2 * found + 1] = uvs[2 * v + 1]; }
      if (outColor) for (let a = 0; a < 3; a += 1) outColor[3 * found + a] = colors[3 * v + a];
      chainNext[found] = chainHead[v];
      chainHead[v] = found;
    }
    outIndex[i] = found;
  }
  return {
    positions: outPos.slice(0, made * 3), normals: outNormal.slice(0, made * 3), indices: outIndex,
    uvs: outUv ? outUv.slice(0, made * 2) : null, colors: outColor ? outColor.slice(0, made * 3) : null,
  };
}
