// Plain JavaScript baseline of the kernel's TriangleBvh, the one the WebAssembly build is
// measured against: the kernel's node layout and traversal (kernel/src/triangle_bvh_query.cpp)
// over the kernel's earlier box-middle build (longest axis, two-cursor partition of the
// centroids, leaves of up to 8), so the same answers from a different, simpler tree.
const LEAF_SIZE = 8;
const MAX_DEPTH = 28;
const STACK_SIZE = 64;
const RECORD = 10; // centroid x y z, triangle, lo x y z, hi x y z (32-bit words)
const NODE = 8;    // min x y z, max x y z (float), left, count (int)

function inverseComponent(d) {
  if (Math.abs(d) > 1e-12) return 1 / d;
  return d < 0 ? -1e12 : 1e12;
}

class Box {
  constructor() { this.reset(); }
  reset() {
    this.lx = Infinity; this.ly = Infinity; this.lz = Infinity;
    this.hx = -Infinity; this.hy = -Infinity; this.hz = -Infinity;
  }
  add(f, o) {
    if (f[o + 4] < this.lx) this.lx = f[o + 4];
    if (f[o + 5] < this.ly) this.ly = f[o + 5];
    if (f[o + 6] < this.lz) this.lz = f[o + 6];
    if (f[o + 7] > this.hx) this.hx = f[o + 7];
    if (f[o + 8] > this.hy) this.hy = f[o + 8];
    if (f[o + 9] > this.hz) this.hz = f[o + 9];
  }
}

export class JsTriangleBvh {
  constructor(soup) {
    const n = Math.floor(soup.length / 9);
    this.triCount = n;
    this.nodeUsed = 0;
    if (n === 0) return;
    const buffer = new ArrayBuffer(n * RECORD * 4);
    const f = new Float32Array(buffer);
    const u = new Uint32Array(buffer);
    const root = new Box();
    for (let t = 0; t < n; t += 1) {
      const v = t * 9, o = t * RECORD;
      for (let a = 0; a < 3; a += 1) {
        const c0 = soup[v + a], c1 = soup[v + 3 + a], c2 = soup[v + 6 + a];
        f[o + a] = (c0 + c1 + c2) / 3;
        let lo = c0, hi = c0;
        if (c1 < lo || lo !== lo) lo = c1;
        if (c1 > hi || hi !== hi) hi = c1;
        if (c2 < lo || lo !== lo) lo = c2;
        if (c2 > hi || hi !== hi) hi = c2;
        f[o + 4 + a] = lo;
        f[o + 7 + a] = hi;
      }
      u[o + 3] = t;
      root.add(f, o);
    }
    this.capacity = Math.max(2, 2 * n + 2);
    this.#grow(Math.min(this.capacity, (n >> 1) + 64));
    this.#setBox(0, root);
    this.nodeUsed = 1;
    this.#f = f;
    this.#u = u;
    this.#left = new Box();
    this.#right = new Box();
    this.#build(0, 0, n, 0);
    this.triOrder = new Uint32Array(n);
    this.triVerts = new Float32Array(n * 9);
    for (let p = 0; p < n; p += 1) {
      const t = u[p * RECORD + 3];
      this.triOrder[p] = t;
      this.triVerts.set(soup.subarray(t * 9, t * 9 + 9), p * 9);
    }
    this.#f = this.#u = null;
    this.stack = new Int32Array(STACK_SIZE);
    this.stackDistance = new Float64Array(STACK_SIZE);
  }

  #f; #u; #left; #right;

  #grow(nodes) {
    const buffer = new ArrayBuffer(nodes * NODE * 4);
    const nf = new Float32Array(buffer), ni = new Int32Array(buffer);
    if (this.nodeF) nf.set(this.nodeF);
    this.nodeF = nf;
    this.nodeI = ni;
    this.nodeRoom = nodes;
  }

  #setBox(node, box) {
    const o = node * NODE;
    const nf = this.nodeF;
    nf[o] = box.lx; nf[o + 1] = box.ly; nf[o + 2] = box.lz;
    nf[o + 3] = box.hx; nf[o + 4] = box.hy; nf[o + 5] = box.hz;
  }

  #build(node, start, count, depth) {
    if (count <= LEAF_SIZE || depth >= MAX_DEPTH || this.nodeUsed + 2 >= this.capacity) {
      this.nodeI[node * NODE + 6] = -start - 1;
      this.nodeI[node * NODE + 7] = count;
      return;
    }
    const nf = this.nodeF, o = node * NODE;
    const ex = nf[o + 3] - nf[o], ey = nf[o + 4] - nf[o + 1], ez = nf[o + 5] - nf[o + 2];
    const axis = ex >= ey && ex >= ez ? 0 : ey >= ez ? 1 : 2;
    const split = (nf[o + axis] + nf[o + 3 + axis]) * 0.5;
    const f = this.#f, u = this.#u, lb = this.#left, rb = this.#right;
    lb.reset();
    rb.reset();
    let left = start, right = start + count - 1;
    while (left <= right) {
      const a = left * RECORD;
      if (f[a + axis] < split) {
        lb.add(f, a);
        left += 1;
      } else {
        const b = right * RECORD;
        for (let w = 0; w < RECORD; w += 1) {
          const tmp = u[a + w];
          u[a + w] = u[b + w];
          u[b + w] = tmp;
        }
        rb.add(f, b);
        right -= 1;
      }
    }
    let leftCount = left - start;
    if (leftCount === 0 || leftCount === count) {
      leftCount = count >> 1;
      lb.reset();
      rb.reset();
      for (let i = start; i < start + leftCount; i += 1) lb.add(f, i * RECORD);
      for (let i = start + leftCount; i < start + count; i += 1) rb.add(f, i * RECORD);
    }
    const child = this.nodeUsed;
    if (child + 2 > this.nodeRoom) this.#grow(Math.min(this.capacity, this.nodeRoom * 2));
    this.nodeUsed += 2;
    this.#setBox(child, lb);
    this.#setBox(child + 1, rb);
    this.nodeI[o + 6] = child;
    this.nodeI[o + 7] = 0;
    this.#build(child, start, leftCount, depth + 1);
    this.#build(child + 1, start + leftCount, count - leftCount, depth + 1);
  }

  raycastDist(ox, oy, oz, dx, dy, dz, maxDistance) {
    let best = maxDistance;
    if (this.nodeUsed === 0) return -1;
    const ix = inverseComponent(dx), iy = inverseComponent(dy), iz = inverseComponent(dz);
    const nf = this.nodeF, ni = this.nodeI, verts = this.triVerts, stack = this.stack;
    if (boxEntry(nf, 0, ox, oy, oz, ix, iy, iz, best) === Infinity) return -1;
    let found = false;
    let top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const n = stack[--top];
      const left = ni[n * NODE + 6], count = ni[n * NODE + 7];
      if (count > 0) {
        const first = -left - 1;
        for (let p = first; p < first + count; p += 1) {
          const v = p * 9;
          const ax = verts[v], ay = verts[v + 1], az = verts[v + 2];
          const e1x = verts[v + 3] - ax, e1y = verts[v + 4] - ay, e1z = verts[v + 5] - az;
          const e2x = verts[v + 6] - ax, e2y = verts[v + 7] - ay, e2z = verts[v + 8] - az;
          const px = dy * e2z - dz * e2y, py = dz * e2x - dx * e2z, pz = dx * e2y - dy * e2x;
          const det = e1x * px + e1y * py + e1z * pz;
          if (Math.abs(det) < 1e-12) continue;
          const sx = ox - ax, sy = oy - ay, sz = oz - az;
          const uu = (sx * px + sy * py + sz * pz) / det;
          if (uu < -1e-6 || uu > 1 + 1e-6) continue;
          const qx = sy * e1z - sz * e1y, qy = sz * e1x - sx * e1z, qz = sx * e1y - sy * e1x;
          const w = (dx * qx + dy * qy + dz * qz) / det;
          if (w < -1e-6 || uu + w > 1 + 1e-6) continue;
          const t = (e2x * qx + e2y * qy + e2z * qz) / det;
          if (t > 1e-7 && t < best) {
            best = t;
            found = true;
          }
        }
        continue;
      }
      const dl = boxEntry(nf, left * NODE, ox, oy, oz, ix, iy, iz, best);
      const dr = boxEntry(nf, (left + 1) * NODE, ox, oy, oz, ix, iy, iz, best);
      if (dl >= dr) {
        if (dl < best) stack[top++] = left;
        if (dr < best) stack[top++] = left + 1;
      } else {
        if (dr < best) stack[top++] = left + 1;
        if (dl < best) stack[top++] = left;
      }
    }
    return found ? best : -1;
  }

  closestDist(x, y, z) {
    if (this.nodeUsed === 0) return 0;
    const nf = this.nodeF, ni = this.nodeI, verts = this.triVerts;
    const stack = this.stack, stackDistance = this.stackDistance;
    let best = Infinity;
    let top = 0;
    stack[top] = 0;
    stackDistance[top++] = boxDistanceSq(nf, 0, x, y, z);
    while (top > 0) {
      top -= 1;
      if (stackDistance[top] >= best) continue;
      const n = stack[top];
      const left = ni[n * NODE + 6], count = ni[n * NODE + 7];
      if (count > 0) {
        const first = -left - 1;
        for (let p = first; p < first + count; p += 1) {
          const d = triangleDistanceSq(verts, p * 9, x, y, z);
          if (d < best) best = d;
        }
        continue;
      }
      const dl = boxDistanceSq(nf, left * NODE, x, y, z);
      const dr = boxDistanceSq(nf, (left + 1) * NODE, x, y, z);
      if (dl >= dr) {
        if (dl < best) { stack[top] = left; stackDistance[top++] = dl; }
        if (dr < best) { stack[top] = left + 1; stackDistance[top++] = dr; }
      } else {
        if (dr < best) { stack[top] = left + 1; stackDistance[top++] = dr; }
        if (dl < best) { stack[top] = left; stackDistance[top++] = dl; }
      }
    }
    return Math.sqrt(best);
  }

  get byteSize() {
    return this.triVerts.byteLength + this.triOrder.byteLength + this.nodeF.byteLength;
  }
}

// Entry distance of the ray into the node box at o; Infinity when missed or beyond best.
function boxEntry(nf, o, ox, oy, oz, ix, iy, iz, best) {
  let t1 = (nf[o] - ox) * ix, t2 = (nf[o + 3] - ox) * ix;
  let near = t1 < t2 ? t1 : t2, far = t1 < t2 ? t2 : t1;
  t1 = (nf[o + 1] - oy) * iy; t2 = (nf[o + 4] - oy) * iy;
  let a = t1 < t2 ? t1 : t2, b = t1 < t2 ? t2 : t1;
  if (a > near) near = a;
  if (b < far) far = b;
  t1 = (nf[o + 2] - oz) * iz; t2 = (nf[o + 5] - oz) * iz;
  a = t1 < t2 ? t1 : t2; b = t1 < t2 ? t2 : t1;
  if (a > near) near = a;
  if (b < far) far = b;
  if (far < 0 || near > far || near > best) return Infinity;
  return near < 0 ? 0 : near;
}

function boxDistanceSq(nf, o, x, y, z) {
  const dx = x < nf[o] ? nf[o] - x : x > nf[o + 3] ? x - nf[o + 3] : 0;
  const dy = y < nf[o + 1] ? nf[o + 1] - y : y > nf[o + 4] ? y - nf[o + 4] : 0;
  const dz = z < nf[o + 2] ? nf[o + 2] - z : z > nf[o + 5] ? z - nf[o + 5] : 0;
  return dx * dx + dy * dy + dz * dz;
}

function squaredTo(px, py, pz, qx, qy, qz) {
  const dx = px - qx, dy = py - qy, dz = pz - qz;
  return dx * dx + dy * dy + dz * dz;
}

function triangleDistanceSq(v, o, px, py, pz) {
  const ax = v[o], ay = v[o + 1], az = v[o + 2];
  const bx = v[o + 3], by = v[o + 4], bz = v[o + 5];
  const cx = v[o + 6], cy = v[o + 7], cz = v[o + 8];
  const abx = bx - ax, aby = by - ay, abz = bz - az;
  const acx = cx - ax, acy = cy - ay, acz = cz - az;
  const apx = px - ax, apy = py - ay, apz = pz - az;
  const d1 = abx * apx + aby * apy + abz * apz;
  const d2 = acx * apx + acy * apy + acz * apz;
  if (d1 <= 0 && d2 <= 0) return squaredTo(px, py, pz, ax, ay, az);
  const bpx = px - bx, bpy = py - by, bpz = pz - bz;
  const d3 = abx * bpx + aby * bpy + abz * bpz;
  const d4 = acx * bpx + acy * bpy + acz * bpz;
  if (d3 >= 0 && d4 <= d3) return squaredTo(px, py, pz, bx, by, bz);
  const vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    const s = d1 / (d1 - d3);
    return squaredTo(px, py, pz, ax + s * abx, ay + s * aby, az + s * abz);
  }
  const cpx = px - cx, cpy = py - cy, cpz = pz - cz;
  const d5 = abx * cpx + aby * cpy + abz * cpz;
  const d6 = acx * cpx + acy * cpy + acz * cpz;
  if (d6 >= 0 && d5 <= d6) return squaredTo(px, py, pz, cx, cy, cz);
  const vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    const s = d2 / (d2 - d6);
    return squaredTo(px, py, pz, ax + s * acx, ay + s * acy, az + s * acz);
  }
  const va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    const s = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return squaredTo(px, py, pz, bx + s * (cx - bx), by + s * (cy - by), bz + s * (cz - bz));
  }
  const denom = 1 / (va + vb + vc);
  const s = vb * denom, t = vc * denom;
  return squaredTo(px, py, pz, ax + abx * s + acx * t, ay + aby * s + acy * t, az + abz * s + acz * t);
}
